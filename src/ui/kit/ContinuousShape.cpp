#include "ui/kit/ContinuousShape.h"

#include <algorithm>

namespace lectoria {

namespace {

// Where the corner curve leaves each edge and how far its control points lie from the corner,
// as multiples of the radius; chosen so the curve's midpoint sits where a circle's would.
constexpr qreal kReach = 1.25;
constexpr qreal kControl = 0.35;

} // namespace

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal half = std::min(rect.width(), rect.height()) / 2.0;
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * kReach >= half) {
        // Too little room for the eased corner: a plain rounded rectangle (a capsule at the limit).
        const qreal r = std::min(radius, half);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const qreal s = radius * kReach;
    const qreal c = radius * kControl;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + s, t);
    path.lineTo(r - s, t);
    path.cubicTo(r - c, t, r, t + c, r, t + s);
    path.lineTo(r, b - s);
    path.cubicTo(r, b - c, r - c, b, r - s, b);
    path.lineTo(l + s, b);
    path.cubicTo(l + c, b, l, b - c, l, b - s);
    path.lineTo(l, t + s);
    path.cubicTo(l, t + c, l + c, t, l + s, t);
    path.closeSubpath();
    return path;
}

} // namespace lectoria
