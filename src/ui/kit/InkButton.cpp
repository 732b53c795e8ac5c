/*
 * Paints text buttons itself instead of leaving it to the platform style, while QPushButton still
 * supplies clicks, focus and the pressed state. Both public constructors reduce their style to a
 * filled flag and a size, from which the font, height and width policy are set once. Painting
 * takes its opacity from `contentOpacity` and adds a focus ring only when Tab or Shift+Tab brought
 * the focus.
 */
#include "ui/kit/InkButton.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lectoria {

namespace {

constexpr qreal kCornerRadius = 4.0;

} // namespace

InkButton::InkButton(const QString& text, InkButtonStyle style, QWidget* parent)
    : InkButton(text, true, style.size, parent)
{
}

InkButton::InkButton(const QString& text, OutlineButtonStyle style, QWidget* parent)
    : InkButton(text, false, style.size, parent)
{
}

InkButton::InkButton(const QString& text, bool filled, InkButtonSize size, QWidget* parent)
    : QPushButton(text, parent)
    , m_filled(filled)
    , m_size(size)
{
    const InkButtonMetrics metrics = inkButtonMetrics(size);
    setFont(UiFont::system(metrics.fontSize, FontWeight::medium));
    setFixedHeight(metrics.height);
    setSizePolicy(metrics.fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // In a dialog, a push button would otherwise become a candidate for the Enter key.
    setAutoDefault(false);
    setAttribute(Qt::WA_Hover);
}

qreal InkButton::contentOpacity() const
{
    // Tested first, so disabled wins over pressed.
    if (!isEnabled())
        return 0.4;
    return isDown() ? 0.8 : 1.0;
}

QSize InkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Rounded up so that the label is not cut: an advance of 50.2 counts as 51, and the padding
    // makes it 79.
    const int labelWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(text())));
    return { labelWidth + 2 * kInkButtonPadding, inkButtonMetrics(m_size).height };
}

QSize InkButton::minimumSizeHint() const
{
    return sizeHint();
}

bool InkButton::event(QEvent* event)
{
    // Pressed and released states change the opacity; Qt repaints on those already, but not on a
    // change of the enabled flag inherited from an ancestor.
    if (event->type() == QEvent::EnabledChange)
        update();
    return QPushButton::event(event);
}

void InkButton::focusInEvent(QFocusEvent* event)
{
    // Clicks and window activation carry other reasons and leave the ring off.
    m_focusFromKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPushButton::focusInEvent(event);
}

void InkButton::focusOutEvent(QFocusEvent* event)
{
    m_focusFromKeyboard = false;
    QPushButton::focusOutEvent(event);
}

void InkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(contentOpacity());

    const QRectF bounds = QRectF(rect());
    if (m_filled) {
        painter.fillPath(continuousRoundedRect(bounds, kCornerRadius), Palette::ink());
    } else {
        // Moved in by half the pen's width, so the 1-point border falls inside the widget instead
        // of being clipped at its edge.
        const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(inner, kCornerRadius);
        painter.fillPath(shape, Palette::white());
        painter.setPen(QPen(Palette::ink(), 1.0));
        painter.drawPath(shape);
    }

    painter.setPen(m_filled ? Palette::white() : Palette::ink());
    painter.setFont(font());
    const QRectF label = bounds.adjusted(kInkButtonPadding, 0, -kInkButtonPadding, 0);
    // The extra half point keeps a label that just fits from being elided through rounding.
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, label.width() + 0.5);
    painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);

    if (hasFocus() && m_focusFromKeyboard) {
        // The ring stays at full strength even while the button is pressed and its label is
        // dimmed.
        painter.setOpacity(1.0);
        QColor ring = Palette::accent();
        painter.setPen(QPen(ring, 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(bounds.adjusted(1, 1, -1, -1), kCornerRadius));
    }
}

} // namespace lectoria
