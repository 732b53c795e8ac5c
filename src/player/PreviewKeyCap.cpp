/*
 * Draws one key as a rounded box with centred text. Measuring and painting both go through
 * keyCapGlyph() and the widget's font, so the box fits what is drawn, while the accessible name
 * keeps the plain label.
 */
#include "player/PreviewKeyCap.h"

#include "player/MiniPlayerColors.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/kit/UiFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {
constexpr int kMinimumSide = 18;
constexpr int kPadding = 4;
constexpr qreal kCornerRadius = 5;
} // namespace

PreviewKeyCap::PreviewKeyCap(const QString& label, ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_scheme(scheme)
{
    setFont(UiFont::system(11, FontWeight::bold));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PreviewKeyCap::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int text = static_cast<int>(std::ceil(metrics.horizontalAdvance(keyCapGlyph(m_label))));
    const int height = static_cast<int>(std::ceil(metrics.height()));
    // The minimum applies to the text before the padding is added. A glyph 7.3 wide rounds up to
    // 8, is raised to 18 and gives a width of 26; text 30 wide gives 38. The height gets no
    // padding.
    return { std::max(kMinimumSide, text) + 2 * kPadding, std::max(kMinimumSide, height) };
}

QSize PreviewKeyCap::minimumSizeHint() const
{
    return sizeHint();
}

void PreviewKeyCap::paintEvent(QPaintEvent*)
{
    const MiniPlayerColors colors = miniPlayerColors(m_scheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke's centre runs half a point inside, so the whole line shows.
    const QPainterPath box = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius);
    painter.fillPath(box, colors.keyCapFill);
    painter.setPen(QPen(colors.keyCapBorder, 1));
    // The painter has no brush set, so this draws the outline alone over the fill.
    painter.drawPath(box);
    painter.setPen(colors.strong);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, keyCapGlyph(m_label));
}

} // namespace lectoria
