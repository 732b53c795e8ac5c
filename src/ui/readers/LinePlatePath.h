#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>

#include <optional>

namespace lectoria {

// One rounded outline around the line rectangles of a paragraph, given top to bottom: close edges
// snapped together, the gaps between lines closed, corners rounded with at most `radius` (and at
// most half of either edge at a corner). None when fewer than three corners remain.
std::optional<QPainterPath> linePlatePath(const QList<QRectF>& lineRects, qreal radius);

// The outline's corner points before rounding (snapped, gaps closed, duplicates and straight
// points removed), in drawing order.
QList<QPointF> linePlateOutline(const QList<QRectF>& lineRects, qreal radius);

} // namespace lectoria
