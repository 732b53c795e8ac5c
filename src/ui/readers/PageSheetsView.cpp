/*
 * Lays out equal paper sheets in one vertical column and paints those that an area to be redrawn
 * may touch. Sheet positions, the outer frame, the text frame and the search for sheets in draw
 * all rest on the same gap and pagePitch, so a change to one has to be made in all.
 */
#include "ui/readers/PageSheetsView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lectoria {

QRectF PageSheetsView::sheetRect(qint64 index) const
{
    return QRectF(
        gap, gap + static_cast<double>(index) * pagePitch(), pageSetup.paperSize.width(), pageSetup.paperSize.height());
}

QRectF PageSheetsView::frameFor(qint64 pages) const
{
    return QRectF(0, 0, pageSetup.paperSize.width() + 2 * gap, static_cast<double>(pages) * pagePitch() + gap);
}

// Reaches from the first page's text top to the last one's text bottom, margins and gaps between
// included: three pages give two pitches plus one band.
QRectF PageSheetsView::textFrameFor(qint64 pages) const
{
    const double band = pageSetup.paperSize.height() - pageSetup.topMargin - pageSetup.bottomMargin;
    const double width = pageSetup.paperSize.width() - pageSetup.leftMargin - pageSetup.rightMargin;
    return QRectF(gap + pageSetup.leftMargin, gap + pageSetup.topMargin, width,
        static_cast<double>(pages - 1) * pagePitch() + band);
}

void PageSheetsView::draw(QPainter& painter, const QRectF& dirty) const
{
    const double pitch = pagePitch();
    if (pitch <= 0 || pageCount < 1)
        return;
    // Inverts sheetRect: with gap 10 and pitch 110, an area from 125 to 240 gives sheets 1 and 2.
    const auto first = static_cast<qint64>(std::max(0.0, std::floor((dirty.top() - gap) / pitch)));
    const auto last = std::min<qint64>(pageCount - 1, static_cast<qint64>(std::floor((dirty.bottom() - gap) / pitch)));
    if (last < first)
        return;
    painter.save();
    QPen edge(edgeColor);
    edge.setWidthF(1);
    for (qint64 i = first; i <= last; ++i) {
        const QRectF sheet = sheetRect(i);
        painter.fillRect(sheet, sheetColor);
        painter.setPen(edge);
        painter.setBrush(Qt::NoBrush);
        // Half a unit inwards keeps the one-unit edge inside the sheet.
        painter.drawRect(sheet.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

} // namespace lectoria
