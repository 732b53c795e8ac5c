/*
 * Shows the current speed as the button's text and lets the user change it in a popover. The
 * settings are the only source of the label: sync() rereads them at construction and at each
 * reported change, so selectSpeed() just sends the speed to the environment and closes the list.
 * The popover is deleted once closed, and the guarded m_popover then reads as null, so the methods
 * here test it before use.
 */
#include "player/PlaybackSpeedButton.h"

#include "app/PlaybackSpeedLabel.h"
#include "player/PlaybackSpeedChoices.h"
#include "player/PlayerChromeColors.h"
#include "player/SpeedPickerPopover.h"
#include "ui/kit/Popover.h"
#include "ui/kit/UiFont.h"

namespace lectoria {

PlaybackSpeedButton::PlaybackSpeedButton(PlayerEnvironment environment, ColorScheme scheme, QWidget* parent)
    : ChromeButton(QSize(44, 44), parent)
    , m_environment(std::move(environment))
    , m_scheme(scheme)
{
    const PlayerChromeColors colors = playerChromeColors(scheme);
    setColor(colors.primary);
    setCircleFill(colors.fill);
    setTextFont(UiFont::system(15));
    setToolTip(QStringLiteral("Playback speed"));
    connect(this, &QAbstractButton::clicked, this, &PlaybackSpeedButton::togglePopover);
    // The observer ends with this button. It reports only later changes, so the direct sync()
    // below supplies the first label.
    m_environment.observeSettings(this, [this] { sync(); });
    sync();
}

void PlaybackSpeedButton::sync()
{
    const QString label = playbackSpeedLabel(m_environment.settings().playbackSpeed);
    setText(label);
    setAccessibleName(QStringLiteral("Speed %1").arg(label));
    update();
}

bool PlaybackSpeedButton::isPresented() const
{
    return m_popover && m_popover->isVisible();
}

SpeedPickerPopover* PlaybackSpeedButton::picker() const
{
    // The cast holds because togglePopover() is the one place that sets m_popover.
    return isPresented() ? static_cast<SpeedPickerPopover*>(m_popover->content()) : nullptr;
}

void PlaybackSpeedButton::togglePopover()
{
    if (isPresented()) {
        m_popover->close();
        return;
    }
    // Built anew at each opening, from the speed as it is now.
    auto* popover = new Popover(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setScheme(m_scheme);
    popover->setContent(new SpeedPickerPopover(playbackSpeedChoices(), m_environment.settings().playbackSpeed,
        playbackSpeedLabel, [this](double speed) { selectSpeed(speed); }));
    m_popover = popover;
    popover->showFor(this, Popover::Side::top);
}

void PlaybackSpeedButton::selectSpeed(double speed)
{
    m_environment.setPlaybackSpeed(speed);
    if (m_popover)
        m_popover->close();
}

} // namespace lectoria
