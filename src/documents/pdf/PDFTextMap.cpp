/*
 * Translates positions between page texts and the reading text by binary search in one list of
 * segments, which copies of a map share until one is edited. The searches rely on the order of the
 * segments, which neither the constructor nor editSegments() checks or restores, so whoever
 * supplies or changes segments must keep it.
 */
#include "documents/pdf/PDFTextMap.h"

#include <algorithm>

namespace lectoria {

PDFTextMap::PDFTextMap(std::vector<Segment> segments)
    : m_segments(segments.empty() ? nullptr : std::make_shared<std::vector<Segment>>(std::move(segments)))
{
}

const std::vector<PDFTextMap::Segment>& PDFTextMap::segments() const
{
    static const std::vector<Segment> none;
    return m_segments ? *m_segments : none;
}

std::vector<PDFTextMap::Segment>& PDFTextMap::editSegments()
{
    // The returned reference is good for changes only until the map is copied: after that, writing
    // through it would change the copy too, so call this again.
    if (!m_segments)
        m_segments = std::make_shared<std::vector<Segment>>();
    else if (m_segments.use_count() > 1)
        m_segments = std::make_shared<std::vector<Segment>>(*m_segments);
    return *m_segments;
}

std::optional<qint64> PDFTextMap::contentLocation(qint64 page, qint64 pageLocation) const
{
    // A negative position lies on no page.
    if (page < 0 || pageLocation < 0)
        return std::nullopt;
    const std::vector<Segment>& segments = this->segments();
    // Finds the first segment not wholly before the position. With page 0 segments [0, 10) at
    // reading position 0 and [12, 20) at 11, position 10 snaps to 11 and position 14 gives 11 + 2
    // = 13.
    const auto it = std::partition_point(segments.begin(), segments.end(), [&](const Segment& segment) {
        return !(page < segment.page || (page == segment.page && pageLocation < segment.pageEnd()));
    });
    if (it == segments.end())
        return std::nullopt;
    if (it->page != page || pageLocation < it->pageLocation)
        return it->contentLocation;
    return it->contentLocation + (pageLocation - it->pageLocation);
}

qsizetype PDFTextMap::segmentIndex(qint64 offset) const
{
    const std::vector<Segment>& segments = this->segments();
    const auto it = std::partition_point(
        segments.begin(), segments.end(), [&](const Segment& segment) { return !(offset < segment.contentEnd()); });
    return it - segments.begin();
}

std::vector<PDFTextMap::PageRange> PDFTextMap::pageRanges(qint64 lower, qint64 upper) const
{
    std::vector<PageRange> pieces;
    const std::vector<Segment>& segments = this->segments();
    // An inverted or negative range lies outside the text: nothing to show.
    if (lower < 0 || lower >= upper)
        return pieces;
    for (auto index = static_cast<size_t>(segmentIndex(lower));
         index < segments.size() && segments[index].contentLocation < upper; ++index) {
        const Segment& segment = segments[index];
        // `lower` may fall on an inserted character before the segment, and `upper` inside it.
        const qint64 start = std::max(lower, segment.contentLocation);
        const qint64 end = std::min(upper, segment.contentEnd());
        const PageRange piece { segment.page, segment.pageLocation + start - segment.contentLocation, end - start };
        // Pieces also merge across an inserted character when the page text itself runs on.
        if (!pieces.empty() && pieces.back().page == piece.page
            && pieces.back().location + pieces.back().length == piece.location)
            pieces.back().length += piece.length;
        else
            pieces.push_back(piece);
    }
    return pieces;
}

} // namespace lectoria
