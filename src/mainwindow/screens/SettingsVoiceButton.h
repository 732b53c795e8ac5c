#pragma once

#include "app/DesktopVoice.h"
#include "ui/kit/PlainButton.h"

namespace lectoria {

// The Voice row's button: the voice's portrait, "<name> · <language>" and an up-down chevron in a
// 32-point-high box with a hairline outline; the whole box takes clicks.
class SettingsVoiceButton : public PlainButton {
    Q_OBJECT
public:
    explicit SettingsVoiceButton(const DesktopVoice& voice, QWidget* parent = nullptr);

    const DesktopVoice& voice() const { return m_voice; }
    void setVoice(const DesktopVoice& voice);
    // "<name> · <language>".
    static QString labelText(const DesktopVoice& voice);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kHeight = 32;
    static constexpr int kAvatarSize = 22;
    static constexpr int kChevronSize = 12;

protected:
    void paintContent(QPainter& painter) override;

private:
    DesktopVoice m_voice;
};

} // namespace lectoria
