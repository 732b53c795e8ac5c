#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Unicode properties that QString lacks, through ICU. Every offset is a UTF-16 index.
namespace lectoria::unicode {

// The White_Space property of a code point.
bool isWhiteSpace(char32_t scalar);

// Whether every code point of the text is White_Space (true for an empty text).
bool isWhiteSpaceOnly(QStringView text);

// The first code point of a UTF-16 text (0 when empty).
char32_t firstScalar(QStringView text);

// Full Unicode lower-case mapping, independent of any locale.
QString lowercased(QStringView text);

// Canonical composition (NFC).
QString nfc(QStringView text);

// Every text canonically equivalent to `text`, itself included (U+232A for U+3009).
QList<QString> canonicalEquivalents(QStringView text);

// Compares two texts code point by code point (not by UTF-16 unit): <0, 0 or >0.
int compareCodePoints(QStringView a, QStringView b);

// Whether the text holds more than `limit` UTF-16 units without a line-break opportunity. Qt's line
// breaking measures such a run to its end for every line it cuts from it, so a paragraph of one
// long word takes time growing with the word's square; text with one lays out wrapping anywhere.
bool hasRunWithoutLineBreak(QStringView text, qsizetype limit);

// Boundaries of ICU's break iterators for the root locale: sentences (after 。！？ as after ". "),
// and words, with the dictionaries of scripts written without spaces (Chinese, Japanese, Thai).
enum class TextBreak { sentence, word };

// The last boundary of the kind in (after, upTo] of the text, or -1. The text should reach a little
// past `upTo`: whether a boundary falls there can depend on what follows.
qsizetype lastBreak(QStringView text, TextBreak kind, qsizetype after, qsizetype upTo);

// The longest run without a line-break opportunity that is laid out by the usual rules.
inline constexpr qsizetype longestRunWithoutLineBreak = 500;

} // namespace lectoria::unicode
