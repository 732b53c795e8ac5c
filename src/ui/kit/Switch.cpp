/*
 * Draws an on/off button whose look depends on one number, m_knob, running from 0 (off) to 1 (on).
 * Changes of the check state, from code or from the user, end in moveKnob, which either slides
 * m_knob to its target with the animation or sets it at once. paintEvent takes the knob's place,
 * the track's colour and the outline's strength from m_knob, so they move together.
 */
#include "ui/kit/Switch.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Palette.h"

#include <QFocusEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace lectoria {

namespace {

QSize trackSize(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
        return { 26, 15 };
    case ControlSize::small:
        return { 32, 18 };
    case ControlSize::regular:
        return { 38, 22 };
    case ControlSize::large:
        return { 44, 26 };
    }
    return { 38, 22 };
}

} // namespace

Switch::Switch(const QString& title, ControlSize size, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
    , m_onColor(Palette::ink())
    , m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setAccessibleName(title);
    setFixedSize(trackSize(size));
    setFocusPolicy(Qt::TabFocus);
    m_animation->setDuration(140);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_knob = value.toReal();
        update();
    });
}

void Switch::setOnColor(const QColor& color)
{
    m_onColor = color;
    update();
}

QSize Switch::sizeHint() const
{
    return trackSize(m_size);
}

QSize Switch::minimumSizeHint() const
{
    return trackSize(m_size);
}

bool Switch::hitButton(const QPoint& pos) const
{
    // The whole rectangle takes clicks, including the corners outside the drawn capsule.
    return rect().contains(pos);
}

void Switch::checkStateSet()
{
    // Qt calls this for setChecked, but not when setChecked runs inside nextCheckState; a click
    // therefore needs the override below as well, or the knob would stay behind.
    QAbstractButton::checkStateSet();
    moveKnob();
}

void Switch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    moveKnob();
}

void Switch::focusInEvent(QFocusEvent* event)
{
    m_focusFromKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void Switch::focusOutEvent(QFocusEvent* event)
{
    m_focusFromKeyboard = false;
    QAbstractButton::focusOutEvent(event);
}

void Switch::moveKnob()
{
    const qreal target = isChecked() ? 1.0 : 0.0;
    // Stopping first keeps a running slide from overwriting m_knob afterwards. A slide reversed
    // halfway starts from where the knob is drawn, say 0.6, rather than jumping to an end.
    m_animation->stop();
    // A switch set before it is shown appears in its final state instead of sliding on first
    // sight.
    if (!Motion::animationsEnabled() || !isVisible()) {
        m_knob = target;
        update();
        return;
    }
    m_animation->setStartValue(m_knob);
    m_animation->setEndValue(target);
    m_animation->start();
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);

    const QSizeF size = trackSize(m_size);
    const QRectF track(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);

    // The track blends from the off colour to the on colour as the knob travels.
    const QColor off = Palette::track();
    QColor fill;
    // Each channel is interpolated on its own. Alpha is not passed on, so the track is opaque even
    // if the on colour is translucent.
    fill.setRgbF(off.redF() + (m_onColor.redF() - off.redF()) * m_knob,
        off.greenF() + (m_onColor.greenF() - off.greenF()) * m_knob,
        off.blueF() + (m_onColor.blueF() - off.blueF()) * m_knob);
    painter.fillPath(capsule(track), fill);
    // The outline fades out as the track fills. It must be drawn before a brush is set below,
    // since drawPath would otherwise fill the capsule too.
    if (m_knob < 1.0) {
        QColor edge = Palette::hairline().darker(108);
        edge.setAlphaF(static_cast<float>(1.0 - m_knob));
        painter.setPen(QPen(edge, 1.0));
        painter.drawPath(capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)));
    }

    const qreal inset = 2.0;
    const qreal diameter = track.height() - 2 * inset;
    // For the regular size, 38 by 22, the diameter is 18 and the travel 38 - 4 - 18 = 16, so the
    // knob's left edge goes from 2 to 18 and its right edge stops at 36, 2 short of the end.
    const qreal travel = track.width() - 2 * inset - diameter;
    const QRectF knob(track.left() + inset + travel * m_knob, track.top() + inset, diameter, diameter);
    QColor shade = Qt::black;
    shade.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(knob.translated(0, 0.6).adjusted(-0.3, -0.3, 0.3, 0.3));
    painter.setBrush(Palette::white());
    painter.drawEllipse(knob);

    if (hasFocus() && m_focusFromKeyboard) {
        painter.setOpacity(1.0);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::accent(), 2.0));
        // Inset by half the pen's width, so the ring is not clipped at the widget's edge.
        painter.drawPath(capsule(track.adjusted(1, 1, -1, -1)));
    }
}

} // namespace lectoria
