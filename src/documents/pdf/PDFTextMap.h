#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

// Ties pieces of a PDF reading text to the page text they came from. All positions are UTF-16
// offsets: reading positions into the reading text, page positions into a page's text.
//
// The segments of a built map ascend in reading order and in (page, pageLocation) order at once and
// overlap in neither; characters the builder inserts itself (joining spaces, paragraph breaks)
// belong to no segment. Every lookup is a binary search over one of those orders.
class PDFTextMap {
public:
    struct Segment {
        qint64 contentLocation = 0; // start in the reading text
        qint64 page = 0; // page index from 0
        qint64 pageLocation = 0; // start in that page's text
        qint64 length = 0; // the same in both texts, at least 1

        qint64 contentEnd() const { return contentLocation + length; }
        qint64 pageEnd() const { return pageLocation + length; }
        bool operator==(const Segment&) const = default;
    };

    // A range of one page's text, as `pageRanges` returns it.
    struct PageRange {
        qint64 page = 0;
        qint64 location = 0;
        qint64 length = 0;
        bool operator==(const PageRange&) const = default;
    };

    PDFTextMap() = default;
    explicit PDFTextMap(std::vector<Segment> segments);

    // The segments in reading order. Copies of a map share them: a book's map is megabytes, and
    // it goes from the import to the player and on to the reader.
    const std::vector<Segment>& segments() const;
    // The segments to change; a map that shares them first gets its own.
    std::vector<Segment>& editSegments();

    // The reading position of a page position. A position in a gap the reading text skips (or on a
    // page without read text) snaps forward to the next read text; none past the last segment, and
    // none for a negative page or position.
    std::optional<qint64> contentLocation(qint64 page, qint64 pageLocation) const;

    // Index of the first segment that ends after `offset`, or the segment count when there is none.
    // An inserted space or paragraph break thus belongs to the segment after it.
    qsizetype segmentIndex(qint64 offset) const;

    // The page pieces covered by the reading range [lower, upper), in reading order; a piece that
    // continues the previous one on the same page without a gap is merged into it. None for an
    // empty, inverted or negative range.
    std::vector<PageRange> pageRanges(qint64 lower, qint64 upper) const;

    bool operator==(const PDFTextMap& other) const { return segments() == other.segments(); }

private:
    std::shared_ptr<std::vector<Segment>> m_segments; // null while empty
};

} // namespace lectoria
