/*
 * Paints a button in layers, back to front: circle fill, voice picture, glyph, text. The setters
 * store a value and ask for a repaint, and paintContent reads what is stored at that moment, so
 * their order does not matter. Glyph and text share one colour.
 */
#include "player/ChromeButton.h"

#include "ui/kit/IconImage.h"
#include "ui/kit/VoiceAvatar.h"

#include <QPainter>

namespace lectoria {

ChromeButton::ChromeButton(QSize frame, QWidget* parent)
    : PlainButton(parent)
{
    setFixedSize(frame);
}

void ChromeButton::setGlyph(AppIcon glyph, int size, QPointF offset)
{
    if (m_glyph == glyph && m_glyphSize == size && m_glyphOffset == offset)
        return;
    m_glyph = glyph;
    m_glyphSize = size;
    m_glyphOffset = offset;
    update();
}

void ChromeButton::setTextFont(const QFont& font)
{
    setFont(font);
    update();
}

void ChromeButton::setVoice(const DesktopVoice& voice)
{
    if (m_voice == voice)
        return;
    m_voice = voice;
    update();
}

void ChromeButton::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

// The clickable area follows the fill: with a colour the corners outside the circle stop reacting,
// and std::nullopt gives the whole rectangle back.
void ChromeButton::setCircleFill(std::optional<QColor> fill)
{
    m_circleFill = fill;
    setHitShape(fill ? HitShape::circle : HitShape::rectangle);
    update();
}

void ChromeButton::paintContent(QPainter& painter)
{
    const QRectF frame = QRectF(rect());
    if (m_circleFill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_circleFill);
        painter.drawEllipse(frame);
    }
    if (m_voice)
        painter.drawPixmap(
            frame.topLeft(), VoiceAvatar::pixmap(*m_voice, std::min(width(), height()), devicePixelRatioF()));
    if (m_glyph) {
        // Half the glyph size back from the centre, then the offset: in a 44 by 44 frame an
        // 18-point glyph moved by (1, 0) starts at (14, 13).
        const QPointF topLeft = frame.center() - QPointF(m_glyphSize / 2.0, m_glyphSize / 2.0) + m_glyphOffset;
        painter.drawPixmap(topLeft, IconImage::pixmap(*m_glyph, m_glyphSize, m_color, devicePixelRatioF()));
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(m_color);
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

} // namespace lectoria
