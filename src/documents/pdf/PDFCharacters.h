#pragma once

#include <QChar>
#include <QString>

#include <utility>

// UTF-16 unit classes shared by the PDF layout code. Each works on one unit, so a surrogate never
// belongs to any of them.
namespace lectoria::pdfcharacters {

constexpr char16_t zeroWidthSpace = 0x200B;

// White space and line breaks: separators (Z*), U+0009–U+000D, U+0085 and U+200B ZERO WIDTH SPACE
// (which Unicode no longer counts as a separator, though it separates words like one).
inline bool isWhitespaceOrNewline(char16_t unit)
{
    if ((unit >= 0x09 && unit <= 0x0D) || unit == 0x85 || unit == zeroWidthSpace)
        return true;
    const auto category = QChar::category(unit);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// Spaces and tabs, without line breaks (U+200B included).
inline bool isSpaceOrTab(char16_t unit)
{
    return unit == 0x09 || unit == zeroWidthSpace || QChar::category(unit) == QChar::Separator_Space;
}

// Letters and marks (categories L and M).
inline bool isLetter(char16_t unit)
{
    if (QChar::isSurrogate(unit))
        return false;
    switch (QChar::category(unit)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

inline bool isLowercaseLetter(char16_t unit)
{
    return !QChar::isSurrogate(unit) && QChar::category(unit) == QChar::Letter_Lowercase;
}

inline bool isLineEndHyphen(char16_t unit)
{
    return unit == u'-' || unit == 0x2010;
}

// The range [lower, upper) of `text` without white space and line breaks at either end.
inline std::pair<qsizetype, qsizetype> trimmedRange(const QString& text, qsizetype lower, qsizetype upper)
{
    while (lower < upper && isWhitespaceOrNewline(text.at(lower).unicode()))
        ++lower;
    while (upper > lower && isWhitespaceOrNewline(text.at(upper - 1).unicode()))
        --upper;
    return { lower, upper };
}

} // namespace lectoria::pdfcharacters
