/*
 * Places, shapes and paints a bubble with an arrow beside an anchor. The show methods measure the
 * content and pass the anchor and the allowed area to `place`, which works on plain rectangles and
 * touches no widget. `applyPlacement` then stores the side and the arrow offset, and from these
 * two and the window's size `bodyRect` and `shape` derive the content's area, the mask and the
 * painted outline. The stored side and offset therefore have to match the geometry whenever the
 * widget is laid out or painted.
 */
#include "ui/kit/Popover.h"

#include "platform/x11/X11WindowHints.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace lectoria {

namespace {

Popover::Side opposite(Popover::Side side)
{
    switch (side) {
    case Popover::Side::top:
        return Popover::Side::bottom;
    case Popover::Side::bottom:
        return Popover::Side::top;
    case Popover::Side::leading:
        return Popover::Side::trailing;
    case Popover::Side::trailing:
        return Popover::Side::leading;
    }
    return side;
}

bool isVertical(Popover::Side side)
{
    return side == Popover::Side::top || side == Popover::Side::bottom;
}

// Keeps [start, start + length) inside [low, high) where it can; a longer span starts at `low`.
int clampSpan(int start, int length, int low, int high)
{
    // In [6, 194) a span of 50 starting at 190 moves back to 144. A span of 200 would have to
    // start at -6, and the outer `max` puts it at 6, so the overflow falls at the high end.
    return std::max(low, std::min(start, high - length));
}

} // namespace

Popover::Popover(QWidget* parent, Kind kind)
    : QWidget(
        parent, kind == Kind::popup ? Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint : Qt::Widget)
    , m_kind(kind)
    , m_background(Palette::white())
{
    if (kind == Kind::popup) {
        setAttribute(Qt::WA_NoMouseReplay);
        // Lets what lies behind the window show beside the arrow and outside the rounded corners.
        setAttribute(Qt::WA_TranslucentBackground);
    }
}

void Popover::setContent(QWidget* content)
{
    // Setting the same widget again has to stop here, or the `delete` below would destroy the very
    // widget being set.
    if (m_content == content)
        return;
    // The popover owns its content: the former widget is destroyed here, and passing null just
    // empties the bubble.
    delete m_content;
    m_content = content;
    if (content) {
        // Changing a widget's parent hides it, hence the `show` after it has been placed.
        content->setParent(this);
        placeContent();
        content->show();
    }
}

void Popover::setBackground(const QColor& color)
{
    m_background = color;
    update();
}

void Popover::setScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    update();
}

Popover::Placement Popover::place(const QRect& anchor, QSize contentSize, Side preferred, const QRect& available)
{
    // The far edges are taken as start plus length because `QRect::right()` and `bottom()` lie one
    // pixel short of them. These limits are exclusive.
    const int low = available.left() + kScreenMargin;
    const int high = available.left() + available.width() - kScreenMargin;
    const int top = available.top() + kScreenMargin;
    const int bottom = available.top() + available.height() - kScreenMargin;
    const int anchorRight = anchor.left() + anchor.width();
    const int anchorBottom = anchor.top() + anchor.height();

    // The arrow lengthens the window only in the direction it points: content of 200 × 100 needs
    // 200 × 107 above or below the anchor, and 207 × 100 beside it.
    auto windowSize = [&](Side side) {
        return isVertical(side) ? QSize(contentSize.width(), contentSize.height() + kArrowLength)
                                : QSize(contentSize.width() + kArrowLength, contentSize.height());
    };
    // How much the popover would need on `side`, and how much room there is.
    auto room = [&](Side side) {
        switch (side) {
        case Side::top:
            return anchor.top() - kGap - top;
        case Side::bottom:
            return bottom - (anchorBottom + kGap);
        case Side::leading:
            return anchor.left() - kGap - low;
        case Side::trailing:
            return high - (anchorRight + kGap);
        }
        return 0;
    };
    auto needed = [&](Side side) { return isVertical(side) ? windowSize(side).height() : windowSize(side).width(); };

    Side side = preferred;
    // The other side wins if the bubble fits there, or if neither side fits and the other has more
    // room; a tie keeps the preferred side. With 800 pixels of height, an anchor from y 760 to 780
    // and content 100 high, below there is 794 - 782 = 12 for the 107 needed and above there is
    // 752, so the bubble opens above.
    if (room(preferred) < needed(preferred)) {
        const Side other = opposite(preferred);
        if (room(other) >= needed(other) || room(other) > room(preferred))
            side = other;
    }

    const QSize size = windowSize(side);
    QPoint origin;
    int arrowOffset = 0;
    if (isVertical(side)) {
        const int y = side == Side::bottom ? anchorBottom + kGap : anchor.top() - kGap - size.height();
        const int centre = anchor.left() + anchor.width() / 2;
        const int x = clampSpan(centre - size.width() / 2, size.width(), low, high);
        // Matters when neither side has the room: the window then slides over the anchor rather
        // than past the limit.
        origin = { x, clampSpan(y, size.height(), top, bottom) };
        // Measured from the position after clamping, so a bubble pushed sideways by the edge still
        // points at the anchor's middle.
        arrowOffset = centre - x;
        // The arrow's base must stay clear of the rounded corners, so the offset is at least 10 +
        // 8 = 18. An anchor centred at 20 with the window held at x 6 would give 14 and gets 18.
        // The inner `max` keeps the upper bound from falling below the lower one in a window
        // narrower than 36, which `std::clamp` does not allow.
        arrowOffset = std::clamp(arrowOffset, kCornerRadius + kArrowWidth / 2,
            std::max(kCornerRadius + kArrowWidth / 2, size.width() - kCornerRadius - kArrowWidth / 2));
    } else {
        // The same steps as above with the axes exchanged: the side fixes x, and the arrow's
        // offset runs down from the window's top.
        const int x = side == Side::trailing ? anchorRight + kGap : anchor.left() - kGap - size.width();
        const int centre = anchor.top() + anchor.height() / 2;
        const int y = clampSpan(centre - size.height() / 2, size.height(), top, bottom);
        origin = { clampSpan(x, size.width(), low, high), y };
        arrowOffset = centre - y;
        arrowOffset = std::clamp(arrowOffset, kCornerRadius + kArrowWidth / 2,
            std::max(kCornerRadius + kArrowWidth / 2, size.height() - kCornerRadius - kArrowWidth / 2));
    }
    return { QRect(origin, size), side, arrowOffset };
}

void Popover::showFor(QWidget* anchor, Side preferred)
{
    m_anchor = anchor;
    const QRect bounds(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    if (anchor->layoutDirection() == Qt::RightToLeft && !isVertical(preferred))
        preferred = opposite(preferred);
    const QScreen* screen = anchor->screen();
    // With no screen to ask, a square of 4000 around the anchor's top left corner stands in, roomy
    // enough that the preferred side is normally kept.
    const QRect available
        = screen ? screen->availableGeometry() : QRect(bounds.topLeft() - QPoint(2000, 2000), QSize(4000, 4000));
    showAt(bounds, preferred, available);
}

void Popover::showAt(const QRect& anchor, Side preferred, const QRect& available)
{
    // A content of fixed size (a scrolling list) may hint at less than it needs.
    const QSize contentSize = m_content
        ? m_content->sizeHint().expandedTo(m_content->minimumSizeHint()).expandedTo(m_content->minimumSize())
        : QSize(80, 40);
    // Geometry and mask are set before `show`, so the window first appears in its final place and
    // shape.
    applyPlacement(place(anchor, contentSize, preferred, available));
    show();
    raise();
    activateWindow();
}

void Popover::showInParent(const QRectF& anchor, Side preferred)
{
    const QWidget* host = parentWidget();
    const QRect available = host ? host->rect() : QRect(QPoint(0, 0), QSize(4000, 4000));
    const QSize contentSize
        = m_content ? m_content->sizeHint().expandedTo(m_content->minimumSizeHint()) : QSize(80, 40);
    // `toAlignedRect` rounds outwards to whole pixels, so the gap is kept from the full extent of
    // a fractional anchor.
    applyPlacement(place(anchor.toAlignedRect(), contentSize, preferred, available));
    show();
    raise();
}

void Popover::applyPlacement(const Placement& placement)
{
    // The order matters: `placeContent` and `shape` read the side, the offset and the window's
    // size, so all three have to be new before either runs.
    m_side = placement.side;
    m_arrowOffset = placement.arrowOffset;
    setGeometry(placement.geometry);
    placeContent();
    // Without a compositor translucent corners would show black: a mask cuts the bubble's shape,
    // though only to whole pixels. With one, the painted edge stays smooth.
    if (m_kind == Kind::popup && X11WindowHints::lacksCompositing())
        setMask(QRegion(shape().toFillPolygon().toPolygon()));
    else
        clearMask();
    update();
}

void Popover::placeContent()
{
    if (!m_content)
        return;
    const QRect body = bodyRect();
    m_content->setGeometry(body);
    // The content stays a pixel inside the bubble's edge: the bubble paints its rounded outline
    // smoothly, and content drawn over it would square off the corners and hide the border.
    const QRectF inside = QRectF(QPointF(0, 0), QSizeF(body.size())).adjusted(1, 1, -1, -1);
    // The radius shrinks by the same pixel as the rectangle, which keeps the content's corners
    // parallel to the bubble's.
    m_content->setMask(QRegion(continuousRoundedRect(inside, kCornerRadius - 1).toFillPolygon().toPolygon()));
}

QRect Popover::bodyRect() const
{
    // Takes the arrow's strip off the edge that faces the anchor: a bubble that opened below it
    // has its arrow on top, so the body starts 7 pixels down.
    switch (m_side) {
    case Side::bottom:
        return rect().adjusted(0, kArrowLength, 0, 0);
    case Side::top:
        return rect().adjusted(0, 0, 0, -kArrowLength);
    case Side::trailing:
        return rect().adjusted(kArrowLength, 0, 0, 0);
    case Side::leading:
        return rect().adjusted(0, 0, -kArrowLength, 0);
    }
    return rect();
}

QPainterPath Popover::shape() const
{
    const QRectF body = QRectF(bodyRect());
    // The arrow's base is sunk half a pixel into the body so that the two overlap and `united`
    // gives one outline with no line between them. Opened below with an offset of 100, the
    // triangle runs from (92, 7.5) to its tip at (100, 0) and back to (108, 7.5).
    QPainterPath path = continuousRoundedRect(body, kCornerRadius);
    const qreal half = kArrowWidth / 2.0;
    const qreal offset = m_arrowOffset;
    QPolygonF arrow;
    switch (m_side) {
    case Side::bottom:
        arrow << QPointF(offset - half, body.top() + 0.5) << QPointF(offset, 0)
              << QPointF(offset + half, body.top() + 0.5);
        break;
    case Side::top:
        arrow << QPointF(offset - half, body.bottom() - 0.5) << QPointF(offset, height())
              << QPointF(offset + half, body.bottom() - 0.5);
        break;
    case Side::trailing:
        arrow << QPointF(body.left() + 0.5, offset - half) << QPointF(0, offset)
              << QPointF(body.left() + 0.5, offset + half);
        break;
    case Side::leading:
        arrow << QPointF(body.right() - 0.5, offset - half) << QPointF(width(), offset)
              << QPointF(body.right() - 0.5, offset + half);
        break;
    }
    QPainterPath tip;
    tip.addPolygon(arrow);
    tip.closeSubpath();
    return path.united(tip);
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = shape();
    painter.fillPath(outline, m_background);
    QColor border = m_scheme == ColorScheme::dark ? QColor(255, 255, 255, 31) : Palette::hairline().darker(110);
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the mask does not cut the stroke in half.
    QTransform inset;
    const QRectF bounds = outline.boundingRect();
    inset.translate(bounds.center().x(), bounds.center().y());
    // Scaling about the centre moves opposite edges equally: a width of 200 becomes 199, half a
    // pixel in on each side, so the outer edge of the 1 pixel stroke falls on the outline.
    inset.scale((bounds.width() - 1) / bounds.width(), (bounds.height() - 1) / bounds.height());
    inset.translate(-bounds.center().x(), -bounds.center().y());
    painter.drawPath(inset.map(outline));
}

void Popover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Follows from any hide event, so an overlay hidden along with its parent signals it too.
    Q_EMIT closed();
}

} // namespace lectoria
