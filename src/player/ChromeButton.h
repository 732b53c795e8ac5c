#pragma once

#include "app/DesktopVoice.h"
#include "base/AppIcon.h"
#include "ui/kit/PlainButton.h"

#include <QColor>
#include <QFont>
#include <QPointF>

#include <optional>

namespace lectoria {

// The plain buttons of the player chrome: a fixed frame holding a tinted glyph, a text or a
// picture, centred, optionally on a filled circle (which is then the hit area).
class ChromeButton : public PlainButton {
    Q_OBJECT
public:
    explicit ChromeButton(QSize frame, QWidget* parent = nullptr);

    std::optional<AppIcon> glyph() const { return m_glyph; }
    // A glyph `size` points square, fitted and centred, moved by `offset`.
    void setGlyph(AppIcon glyph, int size, QPointF offset = {});
    QPointF glyphOffset() const { return m_glyphOffset; }
    // The button's text (QAbstractButton::text) in `font`, one line.
    void setTextFont(const QFont& font);
    // A voice's round portrait filling the frame.
    void setVoice(const DesktopVoice& voice);
    std::optional<DesktopVoice> voice() const { return m_voice; }
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // A circle filling the frame behind the content, which also becomes the hit area.
    void setCircleFill(std::optional<QColor> fill);

protected:
    void paintContent(QPainter& painter) override;

private:
    std::optional<AppIcon> m_glyph;
    int m_glyphSize = 0;
    QPointF m_glyphOffset;
    std::optional<DesktopVoice> m_voice;
    QColor m_color;
    std::optional<QColor> m_circleFill;
};

} // namespace lectoria
