/*
 * Paints a one-point rule by fixing the widget's thickness and filling its whole rectangle,
 * leaving the length to the layout.
 */
#include "ui/kit/Hairline.h"

#include "ui/kit/Palette.h"

#include <QPainter>

namespace lectoria {

Hairline::Hairline(Qt::Orientation axis, QWidget* parent)
    : QWidget(parent)
    , m_axis(axis)
{
    if (axis == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

// The Expanding policy, not this hint, stretches the rule.
QSize Hairline::sizeHint() const
{
    return { 1, 1 };
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::hairline());
}

} // namespace lectoria
