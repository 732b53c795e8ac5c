#pragma once

#include "documents/pdf/PDFLayout.h"

#include <QRectF>
#include <QString>

#include <map>
#include <vector>

// Finds running headers and footers: lines at the top or bottom of a page that repeat, nearly
// unchanged and at nearly the same height, on a page at most two pages away.
namespace lectoria::PDFRunningLineDetector {

struct Candidate {
    qint64 line = 0; // index in its page's lines
    QRectF bounds;
    QString key; // the normalized key, never empty
    bool operator==(const Candidate&) const = default;
};

struct PageCandidates {
    std::vector<Candidate> header; // the three highest lines, highest first
    std::vector<Candidate> footer; // the three lowest lines, from the third-lowest down
};

std::map<PDFLayout::LineID, PDFPageEdge> detect(const std::vector<PDFLayout::Page>& pages);

// One example text per edge that has running lines: the text of the earliest line with the most
// frequent key (ties go to the smaller key). Every id must name a line of `pages`.
std::map<PDFPageEdge, QString> examples(
    const std::vector<PDFLayout::Page>& pages, const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines);

PageCandidates candidates(qint64 pageIndex, const std::vector<PDFLayout::Page>& pages);

// Lower-cased, each run of numeric characters as one "#", each run of white space as one space,
// trimmed.
QString normalizedKey(const QString& text);

// Whether the edit distance of two keys is within a fifth of the longer (just below a fifth, so a
// length that is a multiple of 5 allows one edit less).
bool isSimilar(const QString& a, const QString& b);

} // namespace lectoria::PDFRunningLineDetector
