#pragma once

#include "documents/PageSetup.h"

#include <QColor>
#include <QRectF>
#include <QtGlobal>

class QPainter;

namespace lectoria {

// The paper sheets of a paged document, stacked downwards in the scroll view's document
// coordinates (y down, in points): sheet i at (16, 16 + i × pitch), 16 points apart and 16 from
// the edges, where the pitch is the paper height + 16. Draws only the sheets that meet a rectangle.
class PageSheetsView {
public:
    static constexpr double gap = 16;

    PageSetup pageSetup;
    qint64 pageCount = 1;
    QColor sheetColor = Qt::white;
    QColor edgeColor = QColor::fromRgbF(0, 0, 0, 0.12);
    QRectF frame { 0, 0, 612 + 2 * gap, 792 + 2 * gap };

    double pagePitch() const { return pageSetup.paperSize.height() + gap; }
    QRectF sheetRect(qint64 index) const;
    // The frame for `pages` sheets of the current paper.
    QRectF frameFor(qint64 pages) const;
    // Where the text band of the first sheet starts, and the text area over `pages` sheets.
    QRectF textFrameFor(qint64 pages) const;

    void draw(QPainter& painter, const QRectF& dirty) const;
};

} // namespace lectoria
