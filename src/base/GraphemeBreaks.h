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

private:
    std::vector<qsizetype> m_offsets;
    std::vector<qsizetype> m_characterAt;
};

} // namespace lectoria
