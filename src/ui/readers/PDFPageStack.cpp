/*
 * Lays the pages out in one column and converts points between the column and a page. The
 * constructor stores the page tops at scale 1, so fitWidth only has to change the scale, and
 * pageRect works out a rectangle on demand from top, scale and margins. Lookups and conversions go
 * through pageRect and so follow the last fit. The scale is 0 until fitWidth is called, which has
 * to happen before toPage divides by it.
 */
#include "ui/readers/PDFPageStack.h"

#include <algorithm>

namespace lectoria {

namespace {

// A page that could not be read still takes a place: the size of a letter page.
QSizeF usable(const QSizeF& size)
{
    return size.width() > 0 && size.height() > 0 ? size : QSizeF(612, 792);
}

} // namespace

PDFPageStack::PDFPageStack(std::vector<QSizeF> pageSizes)
    : m_sizes(std::move(pageSizes))
{
    // Heights of 800 and 600 give the tops 0, 800 and 1400; the extra last entry is the total
    // height.
    m_tops.reserve(m_sizes.size() + 1);
    double top = 0;
    for (QSizeF& size : m_sizes) {
        size = usable(size);
        m_tops.push_back(top);
        top += size.height();
        m_widest = std::max(m_widest, size.width());
    }
    m_tops.push_back(top);
}

bool PDFPageStack::fitWidth(double width)
{
    // Kept even when the scale stays the same, because pageRect centres the pages in it.
    m_width = width;
    // The lower limit keeps the scale positive when the width is smaller than the two margins.
    const double scale = m_widest > 0 ? std::max(smallestScale, (width - 2 * margin) / m_widest) : 1;
    if (scale == m_scale)
        return false;
    m_scale = scale;
    return true;
}

double PDFPageStack::height() const
{
    if (m_sizes.empty())
        return 0;
    // Margins do not scale: two pages 800 high at scale 0.5 take 800 plus three margins of 12,
    // which is 836.
    return m_tops.back() * m_scale + margin * double(m_sizes.size() + 1);
}

QRectF PDFPageStack::pageRect(qint64 page) const
{
    const auto index = static_cast<size_t>(page);
    const QSizeF size = m_sizes[index] * m_scale;
    // A page too wide to centre starts at the margin. The page number is not checked, so it has to
    // be in range.
    const double x = std::max(margin, (m_width - size.width()) / 2);
    return { x, m_tops[index] * m_scale + margin * double(index + 1), size.width(), size.height() };
}

std::pair<qint64, qint64> PDFPageStack::pagesBetween(double top, double bottom) const
{
    if (m_sizes.empty() || bottom <= top)
        return { 0, 0 };
    const auto count = static_cast<qint64>(m_sizes.size());
    // A page's band reaches half a margin beyond its sheet on either side.
    const auto bandBottom = [this](qint64 page) { return pageRect(page).bottom() + margin / 2; };
    const auto bandTop = [this](qint64 page) { return pageRect(page).top() - margin / 2; };
    // The first search finds the first page whose band ends below `top`. The second goes on from
    // there to the first page whose band starts at or after `bottom`.
    qint64 low = 0;
    qint64 high = count;
    while (low < high) {
        const qint64 mid = (low + high) / 2;
        if (bandBottom(mid) <= top)
            low = mid + 1;
        else
            high = mid;
    }
    const qint64 first = low;
    high = count;
    while (low < high) {
        const qint64 mid = (low + high) / 2;
        if (bandTop(mid) < bottom)
            low = mid + 1;
        else
            high = mid;
    }
    if (first >= low)
        return { 0, 0 };
    return { first, low };
}

qint64 PDFPageStack::pageAt(QPointF point, bool nearest) const
{
    if (m_sizes.empty())
        return -1;
    // An empty band would find nothing, so a single height is looked up as a very thin one.
    const auto [first, last] = pagesBetween(point.y(), point.y() + 1e-6);
    if (first == last) {
        if (!nearest)
            return -1;
        // Neighbouring bands touch, so a miss lies above the first page or below the last.
        return point.y() < margin ? 0 : pageCount() - 1;
    }
    // With `nearest` the x does not matter; otherwise the sheet itself has to hold the point.
    if (nearest)
        return first;
    const QRectF sheet = pageRect(first);
    return sheet.contains(point) ? first : -1;
}

QPointF PDFPageStack::toDocument(qint64 page, QPointF pagePoint) const
{
    const QRectF sheet = pageRect(page);
    const QSizeF size = pageSize(page);
    // Page y runs upwards: at scale 0.5 on a page 800 high, y 800 is the sheet's top and y 0 lies
    // 400 below it.
    return { sheet.left() + pagePoint.x() * m_scale, sheet.top() + (size.height() - pagePoint.y()) * m_scale };
}

QRectF PDFPageStack::toDocument(qint64 page, const QRectF& pageRect) const
{
    // y-up: the rectangle's larger y is its top edge on the page.
    const QPointF topLeft = toDocument(page, QPointF(pageRect.left(), pageRect.bottom()));
    return { topLeft, QSizeF(pageRect.width() * m_scale, pageRect.height() * m_scale) };
}

QPointF PDFPageStack::toPage(qint64 page, QPointF documentPoint) const
{
    const QRectF sheet = pageRect(page);
    const QSizeF size = pageSize(page);
    return { (documentPoint.x() - sheet.left()) / m_scale,
        size.height() - (documentPoint.y() - sheet.top()) / m_scale };
}

} // namespace lectoria
