/*
 * Draws one key as a bordered box with its label centred. `sizeHint` and `paintEvent` both take
 * the text from `keyCapGlyph` and the font from `glyphFont`, so what is measured is what is drawn.
 */
#include "ui/kit/KeyCap.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lectoria {

namespace {
constexpr int kMinimumSide = 18;
constexpr int kPadding = 3;

// A key's glyph in the interface face, whose symbols stand as tall as its letters; a named key in
// the cap's monospaced face.
QFont glyphFont(const QFont& font, const QString& label)
{
    // An unchanged label means that no symbol replaces it.
    if (keyCapGlyph(label) == label)
        return font;
    return UiFont::system(11, FontWeight::medium);
}
} // namespace

KeyCap::KeyCap(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    setFont(UiFont::monospaced(11, FontWeight::medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(label);
}

void KeyCap::setLabel(const QString& label)
{
    m_label = label;
    setAccessibleName(label);
    // Another label may need another width, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QSize KeyCap::sizeHint() const
{
    const QFontMetricsF metrics(glyphFont(font(), m_label));
    const int width = static_cast<int>(std::ceil(metrics.horizontalAdvance(keyCapGlyph(m_label)))) + 2 * kPadding;
    // Measured in the cap's own font even for a symbol, so caps side by side stand equally tall.
    const int height = static_cast<int>(std::ceil(QFontMetricsF(font()).height()));
    // An advance of 6.6 rounds up to 7, padding makes it 13, and the minimum raises it to 18.
    return { std::max(kMinimumSide, width), std::max(kMinimumSide, height) };
}

QSize KeyCap::minimumSizeHint() const
{
    return sizeHint();
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize box = sizeHint();
    const QRectF bounds(QPointF((width() - box.width()) / 2.0, (height() - box.height()) / 2.0), box);
    const QPainterPath shape = continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4.0);
    painter.fillPath(shape, Palette::white());
    painter.setPen(QPen(Palette::hairline(), 1.0));
    painter.drawPath(shape);
    painter.setPen(Palette::ink());
    painter.setFont(glyphFont(font(), m_label));
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, keyCapGlyph(m_label));
}

} // namespace lectoria
