/*
 * Takes offsets of the reading text to places on the pages: the text map splits a range into
 * pieces by page, and each page's details supply the boxes.
 */
#include "ui/readers/PDFRangeGeometry.h"

#include <algorithm>

namespace lectoria::PDFRangeGeometry {

std::vector<PageRect> rects(
    const PDFTextMap& map, qint64 lower, qint64 upper, const DetailsLookup& details, std::vector<qint64>* missingPages)
{
    std::vector<PageRect> result;
    for (const PDFTextMap::PageRange& piece : map.pageRanges(lower, upper)) {
        const std::shared_ptr<const PDFPageDetails> page = details ? details(piece.page) : nullptr;
        if (!page) {
            // Several pieces can lie on one page, so the list is searched before adding.
            if (missingPages
                && std::find(missingPages->begin(), missingPages->end(), piece.page) == missingPages->end())
                missingPages->push_back(piece.page);
            continue;
        }
        for (const QRectF& rect : page->rangeRects(piece.location, piece.length))
            result.push_back({ piece.page, rect });
    }
    return result;
}

std::optional<qint64> snappedOffset(const PDFTextMap& map, qint64 offset)
{
    const auto index = static_cast<size_t>(map.segmentIndex(offset));
    if (index >= map.segments().size())
        return std::nullopt;
    // For a segment starting at 100, offset 105 lands five characters into it, while 97 is raised
    // to its start.
    const PDFTextMap::Segment& segment = map.segments()[index];
    return map.contentLocation(
        segment.page, segment.pageLocation + std::max<qint64>(0, offset - segment.contentLocation));
}

} // namespace lectoria::PDFRangeGeometry
