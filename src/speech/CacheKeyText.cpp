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

} // namespace

QString jsonStringLiteral(QStringView value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value[i].unicode();
        switch (c) {
        case u'"':
            out += u"\\\"";
            continue;
        case u'\\':
            out += u"\\\\";
            continue;
        case u'/':
            out += u"\\/";
            continue;
        case u'\b':
            out += u"\\b";
            continue;
        case u'\f':
            out += u"\\f";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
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
