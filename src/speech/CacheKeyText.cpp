#include "speech/CacheKeyText.h"

namespace lectoria {

namespace {

constexpr char16_t hexDigits[] = u"0123456789abcdef";

void appendUnicodeEscape(QString& out, char16_t unit)
{
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QChar(hexDigits[(unit >> shift) & 0xf]);
}

// The letter written after a reverse solidus for the characters that have a two-character escape; 0
// for every other character.
char16_t shortEscape(char16_t c)
{
    switch (c) {
    case u'"':
    case u'\\':
    case u'/':
        return c;
    case u'\b':
        return u'b';
    case u'\f':
        return u'f';
    case u'\n':
        return u'n';
    case u'\r':
        return u'r';
    case u'\t':
        return u't';
    default:
        return 0;
    }
}

} // namespace

QString jsonStringLiteral(QStringView value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value[i].unicode();
        if (const char16_t letter = shortEscape(c)) {
            out += u'\\';
            out += QChar(letter);
        } else if (c < 0x20) {
            appendUnicodeEscape(out, c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(value[i + 1].unicode())) {
            out += value[i];
            out += value[++i];
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form; escaping it keeps two such texts from sharing one key.
            appendUnicodeEscape(out, c);
        } else {
            out += value[i];
        }
    }
    out += u'"';
    return out;
}

QString hexString(QByteArrayView digest)
{
    QString out(digest.size() * 2, Qt::Uninitialized);
    QChar* data = out.data();
    for (qsizetype i = 0; i < digest.size(); ++i) {
        const auto byte = static_cast<unsigned char>(digest[i]);
        data[2 * i] = QChar(hexDigits[byte >> 4]);
        data[2 * i + 1] = QChar(hexDigits[byte & 0xf]);
    }
    return out;
}

} // namespace lectoria
