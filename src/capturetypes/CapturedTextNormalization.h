#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>
#include <optional>
#include <set>

namespace lectoria {

// Captured text arrives hard-wrapped: these turn it into reading text. Wrapped prose paragraphs
// become one line each, words broken by a line-end hyphen are mended where the decisions say so,
// lists, headings, label and table lines keep their lines, and paragraphs are separated by one blank
// line. Pure; any thread.
//
// Positions and lengths count characters as a reader does (extended grapheme clusters), and a
// character's class is that of its first code point by Unicode's properties (Alphabetic, a numeric
// type, White_Space, Lowercase).

// Hyphen keys ("infor-mation", see `lineEndHyphenations`) to whether the hyphen at that line end
// breaks one word and is dropped; false or no entry keeps it.
using HyphenDecisions = std::map<QString, bool>;

// The reading text of a captured text; empty when nothing readable remains.
QString normalizeCapturedText(QStringView text, const HyphenDecisions& hyphenDecisions);

// The hyphen keys of every word split across the end of a line and the start of the next (a line
// after a blank line pairs with nothing), whether or not the clean-up later joins those lines.
std::set<QString> lineEndHyphenations(QStringView text);

// The steps of the clean-up, open for tests.
namespace capturedtext {

// Trims Zs characters and tabs at both ends ("white space").
QStringView trimmedWhiteSpace(QStringView text);
// Trims those and the line breaks LF, VT, FF, CR, NEL, U+2028 and U+2029 ("white space and line
// breaks").
QStringView trimmedWhiteSpaceAndLineBreaks(QStringView text);

// Lines split at LF, trimmed of white space and line breaks; blank lines separate the blocks.
QList<QStringList> splitIntoBlocks(QStringView text);
// One block as one string: wrapped prose joined into a line, other blocks line by line.
QString joinBlockLines(const QStringList& lines, const HyphenDecisions& hyphenDecisions);
bool looksLikeWrappedParagraph(const QStringList& lines);
// Whether a block of two lines is one wrapped sentence.
bool shouldJoinLines(const QStringList& lines);
bool startsNewBlock(QStringView line);
// `line` trimmed already.
bool isListItemStart(QStringView line);
bool isUppercaseHeading(QStringView line);
bool isLabelLine(QStringView line);
bool isTableLikeLine(QStringView line);
bool endsSentence(QStringView line);
// The hyphen key of a word split between the end of `line` and the start of `next`.
std::optional<QString> hyphenatedWordAcrossLines(QStringView line, QStringView next);
// Every run of white space other than LF as one space, trimmed of white space and line breaks.
QString collapseWhitespace(QStringView text);

} // namespace capturedtext

} // namespace lectoria
