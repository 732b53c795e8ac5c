/*
 * Paints a flat button, a play triangle followed by its label, without using the widget style.
 * sizeHint and paintEvent place things by the same left inset, glyph size and spacing, so a change
 * to one needs the same change in the other.
 */
#include "ui/readers/StartFromHereButton.h"

#include "ui/kit/UiFont.h"

#include <QPainter>
#include <QPainterPath>

namespace lectoria {

StartFromHereButton::StartFromHereButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setText(QStringLiteral("Start from here"));
    setAccessibleName(text());
    setFont(UiFont::system(12, FontWeight::semibold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize StartFromHereButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A label 90 wide and 15 high gives 10 + 10 + 5 + 90 + 10 = 125 by 8 + 15 + 8 = 31.
    return QSize(10 + kGlyph + kSpacing + metrics.horizontalAdvance(text()) + 10, 8 + metrics.height() + 8);
}

void StartFromHereButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::ButtonText);
    if (isDown())
        ink.setAlphaF(ink.alphaF() * 0.6);
    const QFontMetrics metrics(font());
    const qreal middle = height() / 2.0;
    // The play glyph: a triangle with softened corners.
    QPainterPath play;
    play.moveTo(10, middle - kGlyph / 2.0);
    // 0.87 is close to half the square root of 3, so the triangle is nearly equilateral: sides of
    // 10, tip 8.7 to the right.
    play.lineTo(10 + kGlyph * 0.87, middle);
    play.lineTo(10, middle + kGlyph / 2.0);
    play.closeSubpath();
    painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(ink);
    painter.drawPath(play);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(10 + kGlyph + kSpacing, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace lectoria
