/*
 * Replaces characters set in the Symbol font with the Unicode text they show and drops private-use
 * characters. A scan first records the changes in ascending order of offset, leaving the text
 * alone; a builder then joins the untouched stretches and the replacements into a new text.
 */
#include "documents/text/SymbolFontRepair.h"

#include "documents/AttributedTextBuilder.h"

#include <QList>

namespace lectoria {

namespace {

bool isPrivateUse(char32_t scalar)
{
    return QChar::category(scalar) == QChar::Other_PrivateUse;
}

struct Replacement {
    qsizetype offset;
    qsizetype length;
    QString text;
};

} // namespace

std::optional<QString> decodeMacSymbol(uchar byte)
{
    static constexpr char16_t table[][2] = {
#include "MacSymbolTable.inc"
    };
    if (byte < 0x20)
        return std::nullopt;
    // Row 0 belongs to byte 0x20, so byte 0x61 is read from row 0x41. A row holds up to two UTF-16
    // units: a zero first unit means no character, a zero second unit a single one.
    const char16_t* units = table[byte - 0x20];
    if (units[0] == 0)
        return std::nullopt;
    const QChar pair[2] = { QChar(units[0]), QChar(units[1]) };
    return QString(pair, units[1] == 0 ? 1 : 2);
}

bool containsPrivateUseCharacter(QStringView text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (isPrivateUse(scalar))
            return true;
    }
    return false;
}

AttributedText repairSymbolFontText(const AttributedText& text)
{
    const QString& string = text.string();
    QList<Replacement> replacements;
    qsizetype runEnd = 0;
    bool inSymbolRun = false;
    for (qsizetype offset = 0; offset < string.size();) {
        char32_t scalar = string[offset].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(scalar) && offset + 1 < string.size() && string[offset + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(string[offset], string[offset + 1]);
            units = 2;
        }
        // The font is looked up once per run: runEnd starts at 0, so the first character triggers
        // a lookup, and the next comes when the scan reaches the end of that run.
        if (offset >= runEnd) {
            TextRange range;
            const std::optional<QString> family = text.attributeAt(
                offset, [](const TextAttributes& a) { return a.fontFamily; }, &range);
            runEnd = range.end();
            inSymbolRun = family == QStringLiteral("Symbol");
        }
        bool handled = false;
        if (inSymbolRun) {
            std::optional<uchar> byte;
            if (scalar >= 0x20 && scalar <= 0xFF)
                byte = static_cast<uchar>(scalar);
            else if (scalar >= 0xF020 && scalar <= 0xF0FF)
                byte = static_cast<uchar>(scalar - 0xF000);
            if (byte) {
                const std::optional<QString> decoded = decodeMacSymbol(*byte);
                if (decoded && !containsPrivateUseCharacter(*decoded)) {
                    // Characters that decode to themselves need no entry. The length is 1 because
                    // both accepted ranges lie below U+10000.
                    if (decoded->size() != 1 || decoded->at(0).unicode() != scalar)
                        replacements.append({ offset, 1, *decoded });
                    handled = true;
                }
            }
        }
        // Private-use characters beyond U+FFFF take two units, and both must go or half a
        // surrogate pair would remain.
        if (!handled && isPrivateUse(scalar))
            replacements.append({ offset, units, QString() });
        offset += units;
    }
    if (replacements.isEmpty())
        return text;

    AttributedTextBuilder builder;
    qsizetype copied = 0;
    for (const Replacement& replacement : std::as_const(replacements)) {
        builder.append(text, { copied, replacement.offset - copied });
        builder.append(replacement.text, text.sharedAttributesAt(replacement.offset));
        copied = replacement.offset + replacement.length;
    }
    builder.append(text, { copied, string.size() - copied });
    return std::move(builder).build();
}

} // namespace lectoria
