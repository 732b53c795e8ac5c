#pragma once

#include <QByteArrayView>

namespace lectoria {

// What parsing a piece of XML markup asks of libxml2, counted from its bytes without parsing. The
// parser compares every attribute of a start tag with the others before it, and looks every name up
// through the namespace declarations in scope, so attributes in one tag cost time by their square and
// declarations in scope by the names read under them; a tree keeps every attribute. Each count is at
// least what the parser meets, however broken the markup: nothing the parser could read as a tag is
// skipped, and an end tag closes a scope only where no comment, section or instruction can hide it.
struct XMLMarkupWork {
    // False when the parser would read the bytes in an encoding this count cannot follow (EBCDIC,
    // UCS-4, a declared one other than UTF-8, UTF-16 and those that keep ASCII bytes for ASCII alone:
    // ISO 8859, Windows 125x, KOI8, EUC), or when the markup declares attribute lists, whose defaults
    // give each element attributes it does not write.
    bool countable = true;
    qint64 elements = 0; // start tags
    qint64 attributes = 0; // namespace declarations included
    qint64 mostAttributesInATag = 0;
    qint64 mostNamespacesInScope = 0;

    bool operator==(const XMLMarkupWork&) const = default;

    static XMLMarkupWork of(QByteArrayView data);

    // How the parser reads markup from its first bytes on, as it finds it from at most four of them.
    enum class Form {
        bytes, // UTF-8 or another encoding that keeps ASCII as it is, unless a declaration says otherwise
        utf16LittleEndian,
        utf16BigEndian,
        other, // EBCDIC or UCS-4: markup that begins with "<" in units this count does not read
    };
    struct Start {
        Form form = Form::bytes;
        qsizetype markBytes = 0; // the byte-order mark the parser skips
        bool operator==(const Start&) const = default;
    };
    static Start startOf(QByteArrayView head);
};

} // namespace lectoria
