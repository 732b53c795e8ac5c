#pragma once

#include <QPainterPath>
#include <QRectF>

namespace lectoria {

// A rounded rectangle whose corners ease into the straight edges instead of meeting them as
// quarter circles, as the design's "continuous" corners do. A radius of half the shorter side or
// more gives a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// A capsule (a rectangle with fully rounded short ends) filling `rect`.
QPainterPath capsule(const QRectF& rect);

} // namespace lectoria
