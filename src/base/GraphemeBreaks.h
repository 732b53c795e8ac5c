#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace lectoria {

// The extended grapheme cluster ("character") boundaries of one text, computed once, with lookups
// between character indexes and UTF-16 offsets in constant time.
class GraphemeBreaks {
public:
    explicit GraphemeBreaks(QStringView text);

    // Number of characters.
    qsizetype count() const { return static_cast<qsizetype>(m_offsets.size()) - 1; }
    // UTF-16 offset where character `index` starts; `count()` gives the text's length.
    qsizetype offset(qsizetype index) const { return m_offsets[static_cast<size_t>(index)]; }
    // UTF-16 length of character `index`.
    qsizetype length(qsizetype index) const { return offset(index + 1) - offset(index); }
    // Index of the character that contains the UTF-16 offset (`count()` for the text's length).
    qsizetype characterIndex(qsizetype utf16Offset) const;
    // Whether a UTF-16 offset falls on a character boundary.
    bool isBoundary(qsizetype utf16Offset) const;

    const std::vector<qsizetype>& offsets() const { return m_offsets; }

    // The boundaries alone, as UTF-16 offsets from 0 to the text's length inclusive.
    static std::vector<qsizetype> compute(QStringView text);

    // The UTF-16 length of the first `count` characters (the whole text when it has fewer). Looks at
    // little more than that prefix, however long the text.
    static qsizetype prefixLength(QStringView text, qsizetype count);

    // Calls `visit(start, end)` for every character in order, without storing the boundaries.
    template <typename Visit> static void forEachCharacter(QStringView text, Visit&& visit);

    // The character boundary before / after `offset`, itself a boundary (0 < offset, offset < length
    // respectively). Looks only at the text around it, so walking the ends of a long text stays cheap.
    static qsizetype previousBoundary(QStringView text, qsizetype offset);
    static qsizetype nextBoundary(QStringView text, qsizetype offset);

private:
    std::vector<qsizetype> m_offsets;
    std::vector<qsizetype> m_characterAt;
};

namespace detail {
// ICU's boundaries inside [start, end) of `text`, `start` being a known boundary; appends the ends.
void appendICUGraphemeBoundaries(QStringView text, qsizetype start, qsizetype end, std::vector<qsizetype>& out);
} // namespace detail

template <typename Visit> void GraphemeBreaks::forEachCharacter(QStringView text, Visit&& visit)
{
    const qsizetype n = text.size();
    const QChar* data = text.data();
    std::vector<qsizetype> scratch;
    qsizetype i = 0;
    while (i < n) {
        // Between two ASCII characters there is always a boundary, except inside CR LF; no ASCII
        // character extends, prepends or joins.
        if (data[i].unicode() < 0x80 && (i + 1 == n || data[i + 1].unicode() < 0x80)) {
            const qsizetype next = (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n') ? i + 2 : i + 1;
            visit(i, next);
            i = next;
            continue;
        }
        // A stretch that involves non-ASCII text goes to ICU, up to the next ASCII-ASCII boundary.
        qsizetype j = i + 1;
        while (j < n
            && !(data[j - 1].unicode() < 0x80 && data[j].unicode() < 0x80
                && !(data[j - 1] == u'\r' && data[j] == u'\n')))
            ++j;
        scratch.clear();
        detail::appendICUGraphemeBoundaries(text, i, j, scratch);
        qsizetype start = i;
        for (qsizetype end : scratch) {
            visit(start, end);
            start = end;
        }
        i = j;
    }
}

} // namespace lectoria
