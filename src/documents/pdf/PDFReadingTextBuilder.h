#pragma once

#include "documents/pdf/PDFLayout.h"
#include "documents/pdf/PDFReadingText.h"

#include <QString>

#include <map>
#include <set>
#include <vector>

// Turns a stored PDF layout into the reading text and its offset map: lines join into paragraphs by
// their geometry, running lines are left out unless their edge is read, line-end hyphens are kept or
// dropped as decided, and scripts written without spaces join without one. Pure; any thread.
namespace lectoria::PDFReadingTextBuilder {

PDFReadingText build(const std::vector<PDFLayout::Page>& pages,
    const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines, const std::map<QString, bool>& lineEndHyphens,
    const std::set<PDFPageEdge>& readEdges);

// The same, the pages built in runs of `pagesPerRun` on the PDF extraction's threads and joined as
// one build joins them; build() takes runs of a long document's pages.
PDFReadingText buildInRuns(const std::vector<PDFLayout::Page>& pages,
    const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines, const std::map<QString, bool>& lineEndHyphens,
    const std::set<PDFPageEdge>& readEdges, qint64 pagesPerRun);

// How many runs build() takes for a document of `pageCount` pages when `threads` could build them.
int runCount(qint64 pageCount, int threads);

inline PDFReadingText build(const PDFLayout& layout, const std::set<PDFPageEdge>& readEdges)
{
    return build(layout.pages, layout.runningLines, layout.lineEndHyphens, readEdges);
}

// The median empty space between consecutive lines of similar height that overlap horizontally,
// in line heights (for an even count the upper middle value); 0 when no pair counts.
double typicalLineGap(const std::vector<PDFLayout::Page>& pages);

// "tail-head", lower-cased: the letters that end `previous` before its final hyphen, and the
// letters that start `next`.
QString hyphenKey(const QString& previous, const QString& next);

// The keys of every line-end hyphen that may join a word broken across two lines (running lines
// skipped, across page turns too).
std::set<QString> hyphenCandidates(
    const std::vector<PDFLayout::Page>& pages, const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines);
// Whether a line of the page ends in such a hyphen, its running lines not known yet.
bool hasHyphenCandidate(const PDFLayout::Page& page);

} // namespace lectoria::PDFReadingTextBuilder
