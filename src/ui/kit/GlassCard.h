#pragma once

#include "ui/kit/ColorScheme.h"

#include <QImage>
#include <QMargins>
#include <QWidget>

namespace lectoria {

// The card surface of the players and the sign-in card: the painted material (paper with a
// hairline border in the light scheme; a dark tint with a faint white border in the dark one) and
// a soft drop shadow. Blur does not travel across desktops, so the material is opaque paint and
// the shadow a cached image. The widget is larger than the card by `shadowMargins()`, which its
// contents margins reserve: a layout set on it places the content on the card, and the layout's
// own margins are the card's padding.
class GlassCard : public QWidget {
    Q_OBJECT
public:
    GlassCard(qreal cornerRadius, ColorScheme scheme, QWidget* parent = nullptr);

    ColorScheme scheme() const { return m_scheme; }
    void setScheme(ColorScheme scheme);
    qreal cornerRadius() const { return m_radius; }
    // The card within the widget.
    QRect cardRect() const;

    // Room around the card that its shadow needs.
    static QMargins shadowMargins();
    // Paints the card's shadow, material and border for a card at `card`.
    static void paint(QPainter& painter, const QRectF& card, qreal cornerRadius, ColorScheme scheme);
    // The shadow of a card of `size`, to be drawn at the card's top left minus `shadowMargins()`;
    // cached per size, radius, scheme and pixel ratio.
    static QImage shadowImage(QSizeF size, qreal cornerRadius, ColorScheme scheme, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    ColorScheme m_scheme;
};

} // namespace lectoria
