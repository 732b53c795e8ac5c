#pragma once

#include "documents/pdf/PDFTextMap.h"
#include "ui/readers/PDFPageDetails.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// From offsets of a PDF reading text to places on its pages, through the reading text's map and
// the page details (the one page-text builder's words), so a highlight lands on the characters the
// offsets were stored for. Widget-free.
namespace lectoria::PDFRangeGeometry {

// One box on one page, in y-up page points.
struct PageRect {
    qint64 page = 0;
    QRectF rect;
    bool operator==(const PageRect&) const = default;
};

// The details of a page, or null while they are not known.
using DetailsLookup = std::function<std::shared_ptr<const PDFPageDetails>(qint64 page)>;

// The boxes of the reading range [lower, upper): one per word piece, on every page the range runs
// over. Pages whose details are not known give no boxes; they are added to `missingPages` (once
// each, in order) when it is given.
std::vector<PageRect> rects(const PDFTextMap& map, qint64 lower, qint64 upper, const DetailsLookup& details,
    std::vector<qint64>* missingPages = nullptr);

// Where an offset lands on the pages: itself inside a mapped piece; the start of the next piece
// when it falls in text the builder inserted (a joining space, a paragraph break); none past the
// last piece.
std::optional<qint64> snappedOffset(const PDFTextMap& map, qint64 offset);

} // namespace lectoria::PDFRangeGeometry
