/*
 * Turns the rectangles of stacked lines into one closed outline with rounded corners.
 * linePlateOutline drops empty rectangles, evens out nearly aligned side edges, closes the
 * vertical gaps and walks round the result, keeping only real corners; linePlatePath calls it and
 * replaces each corner with an arc. The rectangles have to come from top to bottom, because only
 * neighbours in the list are compared and joined.
 */
#include "ui/readers/LinePlatePath.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

// kSamePoint is a distance, while kStraight bounds a cross product, which grows with the lengths
// of both edges as well as with the angle.
constexpr qreal kSamePoint = 0.01;
constexpr qreal kStraight = 0.01;

qreal cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

bool near(QPointF a, QPointF b)
{
    return QLineF(a, b).length() <= kSamePoint;
}

} // namespace

QList<QPointF> linePlateOutline(const QList<QRectF>& lineRects, qreal radius)
{
    QList<QRectF> rects;
    for (const QRectF& rect : lineRects) {
        if (rect.width() > 0 && rect.height() > 0)
            rects.append(rect);
    }
    if (rects.isEmpty())
        return {};

    // Edges closer than two radii would give a notch too small to round: they become one edge.
    QList<qreal> lefts;
    QList<qreal> rights;
    for (const QRectF& rect : rects) {
        lefts.append(rect.left());
        rights.append(rect.right());
    }
    // Moving an edge can bring it within two radii of its other neighbour, so the passes repeat
    // until nothing changes. With radius 5, the lefts 16, 8, 0 become 8, 0, 0 in the first pass
    // and 0, 0, 0 in the second. Lefts only go down and rights only go up, each to a value already
    // in the list, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (qsizetype i = 0; i + 1 < rects.size(); ++i) {
            if (lefts[i] != lefts[i + 1] && std::abs(lefts[i] - lefts[i + 1]) < 2 * radius) {
                lefts[i] = lefts[i + 1] = std::min(lefts[i], lefts[i + 1]);
                changed = true;
            }
            if (rights[i] != rights[i + 1] && std::abs(rights[i] - rights[i + 1]) < 2 * radius) {
                rights[i] = rights[i + 1] = std::max(rights[i], rights[i + 1]);
                changed = true;
            }
        }
    }
    for (qsizetype i = 0; i < rects.size(); ++i)
        rects[i] = QRectF(QPointF(lefts[i], rects[i].top()), QPointF(rights[i], rects[i].bottom()));

    // The lines meet half way between them.
    for (qsizetype i = 0; i + 1 < rects.size(); ++i) {
        // Overlapping lines are trimmed the same way: a bottom of 22 and a next top of 20 both
        // become 21.
        const qreal mid = (rects[i].bottom() + rects[i + 1].top()) / 2;
        rects[i].setBottom(mid);
        rects[i + 1].setTop(mid);
    }

    // The walk goes along the first top, down the right edges, along the last bottom and up the
    // left edges. Each joint adds two points at one height, one for either line; where the edges
    // are equal they coincide and are dropped below.
    QList<QPointF> points;
    points << rects.first().topLeft() << rects.first().topRight();
    for (qsizetype i = 0; i + 1 < rects.size(); ++i)
        points << QPointF(rects[i].right(), rects[i].bottom()) << QPointF(rects[i + 1].right(), rects[i].bottom());
    points << rects.last().bottomRight() << rects.last().bottomLeft();
    for (qsizetype i = rects.size() - 1; i >= 1; --i)
        points << QPointF(rects[i].left(), rects[i].top()) << QPointF(rects[i - 1].left(), rects[i].top());

    QList<QPointF> kept;
    for (const QPointF& point : points) {
        if (kept.isEmpty() || !near(point, kept.last()))
            kept.append(point);
    }
    // The points form a ring, so the last one is also compared with the first.
    if (kept.size() > 1 && near(kept.last(), kept.first()))
        kept.removeLast();
    if (kept.size() <= 2)
        return kept;

    QList<QPointF> corners;
    const qsizetype n = kept.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF previous = kept[(i + n - 1) % n];
        const QPointF next = kept[(i + 1) % n];
        // Edges (0, 10) and (0, 10) give 0, a point on a straight run; edges (10, 0) and (0, 20)
        // give 200, a corner.
        if (std::abs(cross(kept[i] - previous, next - kept[i])) >= kStraight)
            corners.append(kept[i]);
    }
    return corners;
}

std::optional<QPainterPath> linePlatePath(const QList<QRectF>& lineRects, qreal radius)
{
    const QList<QPointF> points = linePlateOutline(lineRects, radius);
    if (points.size() < 3)
        return std::nullopt;

    const qsizetype n = points.size();
    QPainterPath path;
    // Starts in the middle of an edge, which the arcs at its two ends do not pass.
    path.moveTo((points.last() + points.first()) / 2);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF corner = points[i];
        const QPointF previous = points[(i + n - 1) % n];
        const QPointF next = points[(i + 1) % n];
        const qreal inLength = QLineF(previous, corner).length();
        const qreal outLength = QLineF(corner, next).length();
        // Two arcs share each edge, so each may use half of it: radius 8 with edges of 10 and 40
        // gives 5.
        const qreal r = std::max<qreal>(0, std::min({ radius, inLength / 2, outLength / 2 }));
        const QPointF toPrevious = (previous - corner) / inLength;
        const QPointF toNext = (next - corner) / outLength;
        // The arc tangent to both edges: its tangent points lie r / tan(θ/2) from the corner,
        // where θ is the angle between the edges.
        const qreal cosTheta = std::clamp(QPointF::dotProduct(toPrevious, toNext), -1.0, 1.0);
        const qreal theta = std::acos(cosTheta);
        // Near θ = 0 the division by tan(θ/2) below would blow up, and near π there is no turn to
        // round.
        if (r <= 0 || theta <= 1e-6 || theta >= M_PI - 1e-6) {
            path.lineTo(corner);
            continue;
        }
        // At a right angle tan(π/4) is 1, so the arc begins exactly r from the corner.
        const qreal tangent = r / std::tan(theta / 2);
        const QPointF start = corner + toPrevious * tangent;
        const QPointF end = corner + toNext * tangent;
        // A cubic Bézier of a circular arc turning by φ = π − θ: handles of 4/3·tan(φ/4)·r.
        const qreal handle = 4.0 / 3.0 * std::tan((M_PI - theta) / 4) * r;
        path.lineTo(start);
        // toPrevious and toNext point away from the corner, so subtracting them aims both handles
        // at it.
        path.cubicTo(start - toPrevious * handle, end - toNext * handle, end);
    }
    // Closing draws the remaining half of the edge the path started on.
    path.closeSubpath();
    return path;
}

} // namespace lectoria
