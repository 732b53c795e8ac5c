/*
 * Paints a ring of spokes whose darkest one advances with a looping animation. The animation's
 * value is reduced to m_step, and paintEvent derives each spoke's opacity from its distance behind
 * that step. Showing the widget starts the animation if Motion allows it, and hiding stops it, so
 * a hidden spinner runs no timer.
 */
#include "ui/kit/Spinner.h"

#include "ui/kit/Motion.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace lectoria {

namespace {
constexpr int kSpokes = 12;
}

Spinner::Spinner(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_animation(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setStartValue(0);
    m_animation->setEndValue(kSpokes);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The end value 12 and the start value 0 are the same picture; the modulo maps both to
        // step 0, and the check below spares a repaint when the loop wraps.
        const int step = value.toInt() % kSpokes;
        if (step != m_step) {
            m_step = step;
            update();
        }
    });
}

void Spinner::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

bool Spinner::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize Spinner::sizeHint() const
{
    return { m_diameter, m_diameter };
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // With animations off the spokes are still drawn, standing at the current step, and
    // isSpinning() stays false.
    if (Motion::animationsEnabled())
        m_animation->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = m_color.value_or(palette().color(foregroundRole()));
    const qreal radius = m_diameter / 2.0;
    const qreal inner = radius * 0.46;
    const qreal width = std::max(1.2, m_diameter / 10.0);
    painter.translate(radius, radius);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor color = base;
        // Opacity falls evenly from the full base alpha at age 0 to a quarter of it at age 11. At
        // step 2, spoke 1 has age 1 and spoke 3, just ahead, has age 11.
        color.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - 0.75 * age / (kSpokes - 1.0))));
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
        // The quarter turn back puts spoke 0 at the top; as y grows downwards, rising angles run
        // clockwise.
        const qreal angle = i * (2 * M_PI / kSpokes) - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // Stopping half a pen width short keeps the round cap inside the widget: at diameter 16 a
        // spoke runs from 3.68 to 7.2, and its cap ends at 8.
        painter.drawLine(direction * inner, direction * (radius - width / 2));
    }
}

} // namespace lectoria
