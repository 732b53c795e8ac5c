/*
 * Writes JSON text directly into one byte buffer, without building a document first. Every value
 * passes through beforeValue, which places commas using a stack with one entry per open container,
 * telling whether it is still empty, and a flag set after a key. Callers must pair each begin with
 * its end and write a key before each value in an object, as nothing here checks it. The text is
 * collected with take.
 */
#include "base/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <cmath>
#include <utility>

namespace lectoria {

void JsonWriter::beforeValue()
{
    // The value completes a pair whose comma was already handled when its key was written.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // With no open container the value is the top-level one and takes no comma. Within an array, 1
    // then 2 gives "1" and ",2", because the first clears the empty mark.
    if (!m_empty.empty()) {
        if (!m_empty.back())
            m_out += ',';
        m_empty.back() = false;
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    m_empty.push_back(true);
}

void JsonWriter::endObject()
{
    // Drops this container's entry, so the parent's is on top again; beginObject already marked
    // the parent as non-empty. Popping without an open container is undefined.
    m_empty.pop_back();
    m_out += '}';
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_empty.push_back(true);
}

void JsonWriter::endArray()
{
    m_empty.pop_back();
    m_out += ']';
}

void JsonWriter::key(QStringView name)
{
    // The key is written as a string, which also puts the comma before it. The flag must be set
    // afterwards, or beforeValue would use it up on the key itself.
    string(name);
    m_out += ':';
    m_afterKey = true;
}

void JsonWriter::string(QStringView text)
{
    beforeValue();
    static const char hex[] = "0123456789abcdef";
    const qsizetype n = text.size();
    // Room for the worst case (every unit a \u00XX escape), trimmed at the end: appending byte by
    // byte costs several times the encoding.
    const qsizetype start = m_out.size();
    // Six bytes per unit plus two quotes. `out` points into this buffer, so m_out must not change
    // until the final resize.
    m_out.resize(start + n * 6 + 2);
    char* out = m_out.data() + start;
    *out++ = '"';
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // The common case: printable ASCII other than the quote and backslash is copied as is.
        if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (c < 0x80) {
            char escaped = 0;
            switch (c) {
            case u'"':
                escaped = '"';
                break;
            case u'\\':
                escaped = '\\';
                break;
            case u'\n':
                escaped = 'n';
                break;
            case u'\r':
                escaped = 'r';
                break;
            case u'\t':
                escaped = 't';
                break;
            case u'\b':
                escaped = 'b';
                break;
            case u'\f':
                escaped = 'f';
                break;
            default:
                break;
            }
            if (escaped) {
                *out++ = '\\';
                *out++ = escaped;
            } else if (c < 0x20) {
                *out++ = '\\';
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = hex[c >> 4];
                *out++ = hex[c & 0xF];
            } else {
                *out++ = static_cast<char>(c);
            }
            continue;
        }
        if (c == 0xFEFF) {
            // Qt's reader would take it for a byte order mark at the start of a string and drop it.
            for (const char escapedMark : { '\\', 'u', 'f', 'e', 'f', 'f' })
                *out++ = escapedMark;
            continue;
        }
        // A surrogate pair becomes one code point and uses up both units. A lone half has no valid
        // UTF-8 form, so U+FFFD replaces it.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        // UTF-8 by hand: the branches write all but the last byte, which has the same form in each
        // case. U+00E9 gives C3 and then A9; U+1F600 gives F0 9F 98 and then 80.
        if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    *out++ = '"';
    // Cuts the buffer back to the bytes written.
    m_out.resize(out - m_out.constData());
}

void JsonWriter::integer(qint64 value)
{
    beforeValue();
    m_out += QByteArray::number(value);
}

void JsonWriter::number(double value)
{
    beforeValue();
    // JSON has no infinity or NaN, so these become 0. Other numbers get the fewest digits that
    // read back as the same double.
    m_out += std::isfinite(value) ? QByteArray::number(value, 'g', QLocale::FloatingPointShortest) : QByteArray("0");
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    m_out += value ? "true" : "false";
}

void JsonWriter::null()
{
    beforeValue();
    m_out += "null";
}

// Walks a Qt value depth first, calling itself for elements and members, so its stack use grows
// with the nesting. The parameter hides the method's name, hence `this->value`. Undefined is
// written as null.
void JsonWriter::value(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        null();
        break;
    case QJsonValue::Bool:
        boolean(value.toBool());
        break;
    case QJsonValue::Double: {
        // Integers keep every digit; QJsonValue holds them as 64-bit values.
        const QVariant variant = value.toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            integer(variant.toLongLong());
        else
            number(value.toDouble());
        break;
    }
    case QJsonValue::String:
        string(value.toString());
        break;
    case QJsonValue::Array:
        beginArray();
        for (const QJsonValue& element : value.toArray())
            this->value(element);
        endArray();
        break;
    case QJsonValue::Object: {
        beginObject();
        const QJsonObject object = value.toObject();
        // QJsonObject iterates in key order, so members come out sorted.
        for (auto it = object.begin(); it != object.end(); ++it) {
            key(it.key());
            this->value(it.value());
        }
        endObject();
        break;
    }
    }
}

QByteArray JsonWriter::take()
{
    // Clears the nesting state too, so the writer can start a new text even if containers were
    // left open.
    m_empty.clear();
    m_afterKey = false;
    return std::exchange(m_out, QByteArray());
}

} // namespace lectoria
