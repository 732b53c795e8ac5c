/*
 * Paints an icon centred on a fixed square. The setters store a value and ask for a repaint;
 * paintEvent turns the stored flags into colours through look, fills shape if there is a
 * background, and draws the icon over it.
 */
#include "mainwindow/RailIconLabel.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace lectoria {

namespace {
constexpr int kIcon = 18;
constexpr qreal kCornerRadius = 6;
} // namespace

RailIconLabel::RailIconLabel(AppIcon icon, bool isSelected, bool isFilled, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_selected(isSelected)
    , m_filled(isFilled)
{
    setFixedSize(kSide, kSide);
    // The button around it takes the clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RailIconLabel::setIcon(AppIcon icon)
{
    m_icon = icon;
    update();
}

void RailIconLabel::setSelected(bool isSelected)
{
    m_selected = isSelected;
    update();
}

void RailIconLabel::setFilled(bool isFilled)
{
    m_filled = isFilled;
    update();
}

RailIconLabel::Look RailIconLabel::look(bool isSelected, bool isFilled)
{
    // Tested before the selection, so that a label with both flags set looks filled.
    if (isFilled)
        return { Palette::white(), Palette::ink() };
    if (isSelected)
        return { Palette::ink(), Palette::wash() };
    return { Palette::ink(), std::nullopt };
}

QPainterPath RailIconLabel::shape(const QRectF& bounds)
{
    return continuousRoundedRect(bounds, kCornerRadius);
}

QSize RailIconLabel::sizeHint() const
{
    return { kSide, kSide };
}

void RailIconLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look colours = look(m_selected, m_filled);
    if (colours.background)
        painter.fillPath(shape(QRectF(rect())), *colours.background);
    // The centre is taken from a QRectF, which gives 17 for the 34-point side where QRect would
    // round to 16. Less half the icon, that is 8, so the icon covers 8 to 26.
    const QPointF topLeft = QRectF(rect()).center() - QPointF(kIcon / 2.0, kIcon / 2.0);
    painter.drawPixmap(topLeft, IconImage::pixmap(m_icon, kIcon, colours.foreground, devicePixelRatioF()));
}

} // namespace lectoria
