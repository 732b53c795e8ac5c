#include "documents/xml/XMLMarkupWork.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace lectoria {

namespace {

using Form = XMLMarkupWork::Form;

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The offset of `needle` (ASCII) at or after `from`, or `size` when there is none.
qsizetype find(const char* text, qsizetype size, const char* needle, qsizetype from)
{
    if (from >= size)
        return size;
    const qsizetype found = QByteArrayView(text, size).indexOf(QByteArrayView(needle), from);
    return found < 0 ? size : found;
}

qsizetype find(const char16_t* text, qsizetype size, const char* needle, qsizetype from)
{
    if (from >= size)
        return size;
    const qsizetype found = QStringView(text, size).indexOf(QLatin1StringView(needle), from);
    return found < 0 ? size : found;
}

qsizetype findChar(const char* text, qsizetype size, char16_t c, qsizetype from)
{
    if (from >= size)
        return size;
    const void* found = std::memchr(text + from, int(c), size_t(size - from));
    return found ? static_cast<const char*>(found) - text : size;
}

qsizetype findChar(const char16_t* text, qsizetype size, char16_t c, qsizetype from)
{
    return std::find(text + from, text + size, c) - text;
}

template <typename Unit> bool startsWithAt(const Unit* text, qsizetype size, qsizetype at, const char* literal)
{
    const qsizetype length = qsizetype(std::strlen(literal));
    if (size - at < length)
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (char16_t(text[at + i]) != char16_t(literal[i]))
            return false;
    return true;
}

// Where the comment, section or instruction of one kind that begins before an end tag ends: found
// once and reused while later ones begin before it, so the searches stay linear.
template <typename Unit> class RegionEnd {
public:
    explicit RegionEnd(const char* terminator)
        : m_terminator(terminator)
    {
    }

    qsizetype after(const Unit* text, qsizetype size, qsizetype from)
    {
        if (m_found < from) {
            const qsizetype at = find(text, size, m_terminator, from);
            m_found = at;
            m_end = at == size ? size : at + qsizetype(std::strlen(m_terminator));
        }
        return m_end;
    }

private:
    const char* m_terminator;
    qsizetype m_found = -1;
    qsizetype m_end = 0;
};

template <typename Unit> void count(const Unit* text, qsizetype size, XMLMarkupWork& work)
{
    if (find(text, size, "<!ATTLIST", 0) < size) {
        work.countable = false;
        return;
    }
    // The declarations of the elements open in scope; an end tag closes the last one unless a
    // comment, CDATA section or processing instruction that begins before it may reach past it.
    std::vector<qint64> scopes;
    qint64 inScope = 0;
    qsizetype hiddenUntil = 0;
    RegionEnd<Unit> comments("-->");
    RegionEnd<Unit> sections("]]>");
    RegionEnd<Unit> instructions("?>");
    const auto endsName = [](char16_t c) {
        return isSpace(c) || c == u'=' || c == u'>' || c == u'<' || c == u'/' || c == u'"' || c == u'\'';
    };
    qsizetype at = 0;
    while ((at = findChar(text, size, u'<', at)) + 1 < size) {
        const qsizetype open = at;
        const char16_t next = char16_t(text[open + 1]);
        at = open + 2;
        if (next == u'!') {
            if (startsWithAt(text, size, open, "<!--"))
                hiddenUntil = std::max(hiddenUntil, comments.after(text, size, open + 4));
            else if (startsWithAt(text, size, open, "<![CDATA["))
                hiddenUntil = std::max(hiddenUntil, sections.after(text, size, open + 9));
            continue;
        }
        if (next == u'?') {
            hiddenUntil = std::max(hiddenUntil, instructions.after(text, size, open + 2));
            continue;
        }
        if (next == u'/') {
            if (open >= hiddenUntil && !scopes.empty()) {
                inScope -= scopes.back();
                scopes.pop_back();
            }
            continue;
        }
        ++work.elements;
        // The tag's name, then its attributes; a "<" anywhere ends the tag and is read again as markup.
        at = open + 1;
        while (at < size && !endsName(char16_t(text[at])))
            ++at;
        qint64 attributes = 0;
        qint64 declarations = 0;
        bool opens = false;
        while (at < size) {
            while (at < size && isSpace(char16_t(text[at])))
                ++at;
            if (at == size || text[at] == u'<')
                break;
            if (text[at] == u'>') {
                opens = true;
                ++at;
                break;
            }
            if (text[at] == u'/') {
                if (at + 1 < size && text[at + 1] == u'>') {
                    at += 2;
                    break;
                }
                ++at;
                continue;
            }
            const qsizetype nameStart = at;
            while (at < size && !endsName(char16_t(text[at])))
                ++at;
            if (at == nameStart) {
                ++at; // a stray "=" or quote
                continue;
            }
            const qsizetype nameEnd = at;
            while (at < size && isSpace(char16_t(text[at])))
                ++at;
            if (at == size || text[at] != u'=')
                continue;
            ++at;
            while (at < size && isSpace(char16_t(text[at])))
                ++at;
            if (at == size || (text[at] != u'"' && text[at] != u'\''))
                continue;
            const Unit quote = text[at++];
            while (at < size && text[at] != quote && text[at] != u'<')
                ++at;
            if (at < size && text[at] == quote)
                ++at;
            ++attributes;
            if (startsWithAt(text, nameEnd, nameStart, "xmlns")
                && (nameEnd - nameStart == 5 || char16_t(text[nameStart + 5]) == u':'))
                ++declarations;
        }
        work.attributes += attributes;
        work.mostAttributesInATag = std::max(work.mostAttributesInATag, attributes);
        work.mostNamespacesInScope = std::max(work.mostNamespacesInScope, inScope + declarations);
        if (opens) {
            scopes.push_back(declarations);
            inScope += declarations;
        }
    }
}

// A name compared as the parser's encoding tables compare it: letter case aside.
QByteArray encodingKey(QByteArrayView name)
{
    QByteArray key;
    for (const char c : name)
        if (c != '-' && c != '_')
            key.append(char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    return key;
}

bool isDigits(QByteArrayView text, qsizetype from, qsizetype most)
{
    const QByteArrayView rest = text.sliced(std::min(from, text.size()));
    return !rest.isEmpty() && rest.size() <= most
        && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Declared encodings in which every byte below 0x80 is the ASCII character it is, never part of
// another: the count reads their bytes as they are. (Shift_JIS, GBK and Big5 use such bytes inside
// characters, "]" among them.)
bool keepsASCII(QByteArrayView name)
{
    const QByteArray key = encodingKey(name);
    if (key == "UTF8" || key == "ASCII" || key == "USASCII" || key == "KOI8R" || key == "KOI8U" || key == "EUCJP"
        || key == "EUCKR" || key == "EUCCN" || key == "GB2312")
        return true;
    if (key.startsWith("ISO8859"))
        return isDigits(key, 7, 2);
    if (key.startsWith("LATIN"))
        return isDigits(key, 5, 2);
    if (key.startsWith("WINDOWS125"))
        return isDigits(key, 10, 1);
    if (key.startsWith("CP125"))
        return isDigits(key, 5, 1);
    return false;
}

// The encoding an XML declaration at the start of `text` names, as the parser reads it: "<?xml", white
// space, then "encoding", "=" and a quoted name anywhere before the declaration's end. Empty without
// one; each one named when several are.
template <typename Unit> QList<QByteArray> declaredEncodings(const Unit* text, qsizetype size)
{
    QList<QByteArray> names;
    if (!startsWithAt(text, size, 0, "<?xml") || size < 6 || !isSpace(char16_t(text[5])))
        return names;
    const qsizetype end = std::min(find(text, size, ">", 0), size);
    for (qsizetype at = find(text, end, "encoding", 5); at < end; at = find(text, end, "encoding", at + 8)) {
        qsizetype i = at + 8;
        while (i < end && isSpace(char16_t(text[i])))
            ++i;
        if (i == end || text[i] != u'=')
            continue;
        ++i;
        while (i < end && isSpace(char16_t(text[i])))
            ++i;
        if (i == end || (text[i] != u'"' && text[i] != u'\''))
            continue;
        const Unit quote = text[i++];
        QByteArray name;
        while (i < end && text[i] != quote && char16_t(text[i]) < 0x80)
            name.append(char(text[i++]));
        if (i < end && text[i] == quote)
            names.append(name);
    }
    return names;
}

} // namespace

XMLMarkupWork::Start XMLMarkupWork::startOf(QByteArrayView head)
{
    const auto begins = [&](const char* bytes, qsizetype length) {
        return head.size() >= length && std::memcmp(head.data(), bytes, size_t(length)) == 0;
    };
    // The parser's own order: four-byte forms of "<" and "<?", then the byte-order marks.
    if (begins("\x00\x00\x00\x3C", 4) || begins("\x3C\x00\x00\x00", 4) || begins("\x00\x00\x3C\x00", 4)
        || begins("\x00\x3C\x00\x00", 4) || begins("\x4C\x6F\xA7\x94", 4))
        return { Form::other, 0 };
    if (begins("\x3C\x00\x3F\x00", 4))
        return { Form::utf16LittleEndian, 0 };
    if (begins("\x00\x3C\x00\x3F", 4))
        return { Form::utf16BigEndian, 0 };
    if (begins("\xEF\xBB\xBF", 3))
        return { Form::bytes, 3 };
    if (begins("\xFE\xFF", 2))
        return { Form::utf16BigEndian, 2 };
    if (begins("\xFF\xFE", 2))
        return { Form::utf16LittleEndian, 2 };
    return { Form::bytes, 0 };
}

XMLMarkupWork XMLMarkupWork::of(QByteArrayView data)
{
    XMLMarkupWork work;
    const Start start = startOf(data.first(std::min<qsizetype>(data.size(), 4)));
    const QByteArrayView rest = data.sliced(start.markBytes);
    switch (start.form) {
    case Form::other:
        work.countable = false;
        break;
    case Form::bytes:
        for (const QByteArray& name : declaredEncodings(rest.data(), rest.size())) {
            // A document labelled UTF-16 whose bytes are not is read as UTF-8.
            const bool utf16Label
                = name.compare("UTF-16", Qt::CaseInsensitive) == 0 || name.compare("UTF16", Qt::CaseInsensitive) == 0;
            if (!utf16Label && !keepsASCII(name))
                work.countable = false;
        }
        if (work.countable)
            count(rest.data(), rest.size(), work);
        break;
    case Form::utf16LittleEndian:
    case Form::utf16BigEndian: {
        const bool little = start.form == Form::utf16LittleEndian;
        QStringDecoder decoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = decoder.decode(rest);
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        for (const QByteArray& name : declaredEncodings(units, text.size())) {
            // The parser keeps the form it found unless a declaration names another.
            const QByteArray key = encodingKey(name);
            if (key != "UTF16" && key != "UTF8" && key != (little ? "UTF16LE" : "UTF16BE"))
                work.countable = false;
        }
        if (work.countable)
            count(units, text.size(), work);
        break;
    }
    }
    return work;
}

} // namespace lectoria
