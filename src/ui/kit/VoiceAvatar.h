#pragma once

#include "app/DesktopVoice.h"

#include <QPixmap>
#include <QWidget>

namespace lectoria {

// The round portrait of a voice, `size` points across: the voice's picture scaled to fill the
// square, clipped to a circle, with a faint 1-point ring over it.
class VoiceAvatar : public QWidget {
    Q_OBJECT
public:
    VoiceAvatar(const DesktopVoice& voice, int size, QWidget* parent = nullptr);

    const DesktopVoice& voice() const { return m_voice; }
    void setVoice(const DesktopVoice& voice);
    QSize sizeHint() const override;

    // The portrait file of a voice ("VoiceAvatar_" and its id); it may not exist.
    static QString resourcePath(const DesktopVoice& voice);
    // The finished round portrait at `devicePixelRatio`, cached per voice, size and ratio.
    static QPixmap pixmap(const DesktopVoice& voice, int size, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesktopVoice m_voice;
    int m_size;
};

} // namespace lectoria
