/*
 * Runs the state, hit testing and painting of a button whose picture comes from a subclass. A
 * paint fixes the opacity for the current state, hands the painter to `paintContent`, then
 * restores it and adds the focus ring. The hit shape decides both which clicks count and how the
 * ring is drawn, while the focus handlers record whether focus came by Tab, without which there is
 * no ring.
 */
#include "ui/kit/PlainButton.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace lectoria {

PlainButton::PlainButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Focus comes by Tab but not by a click, so pressing the button leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void PlainButton::setHitShape(HitShape shape)
{
    m_hitShape = shape;
    update();
}

qreal PlainButton::contentOpacity() const
{
    if (!isEnabled())
        return 0.4;
    return isDown() ? 0.7 : 1.0;
}

void PlainButton::setHelp(const QString& help)
{
    setToolTip(help);
    setAccessibleName(help);
}

QSize PlainButton::sizeHint() const
{
    // `isEmpty` holds when either side is zero, so a minimum set in one direction only still hints
    // 24 × 24.
    return minimumSize().isEmpty() ? QSize(24, 24) : minimumSize();
}

bool PlainButton::hitButton(const QPoint& pos) const
{
    if (m_hitShape == HitShape::rectangle)
        return rect().contains(pos);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = std::min(width(), height()) / 2.0;
    // The half pixel measures from the middle of the pixel. In a 24 × 24 button the radius is 12:
    // position (0, 12) gives 11.5² + 0.5² = 132.5, within 144, while the corner (0, 0) gives 264.5
    // and misses.
    const QPointF delta = QPointF(pos) + QPointF(0.5, 0.5) - centre;
    return delta.x() * delta.x() + delta.y() * delta.y() <= radius * radius;
}

bool PlainButton::event(QEvent* event)
{
    // An ancestor's disabling reaches the button as a change of state that Qt does not repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    return QAbstractButton::event(event);
}

void PlainButton::focusInEvent(QFocusEvent* event)
{
    // Focus that returns with the window's activation carries another reason, so it clears the
    // flag and shows no ring.
    m_focusFromKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PlainButton::focusOutEvent(QFocusEvent* event)
{
    m_focusFromKeyboard = false;
    QAbstractButton::focusOutEvent(event);
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the opacity, and whatever `paintContent` changes on the painter, away from the ring.
    painter.save();
    painter.setOpacity(contentOpacity());
    paintContent(painter);
    painter.restore();

    if (hasFocus() && m_focusFromKeyboard) {
        // The pen is 2 wide and centred on its line, so an inset of 1 keeps the whole stroke
        // within the widget.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(Palette::accent(), 2.0));
        painter.setBrush(Qt::NoBrush);
        if (m_hitShape == HitShape::circle)
            painter.drawEllipse(ring);
        else
            painter.drawPath(continuousRoundedRect(ring, 4));
    }
}

} // namespace lectoria
