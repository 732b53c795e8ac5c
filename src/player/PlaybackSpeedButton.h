#pragma once

#include "player/ChromeButton.h"
#include "player/PlayerEnvironment.h"
#include "ui/kit/ColorScheme.h"

#include <QPointer>

namespace lectoria {

class Popover;
class SpeedPickerPopover;

// The round speed button ("1.25×"). A click opens the list of speeds above it; choosing one, the
// current one included, sets it and closes the list; a click while the list is open closes it.
class PlaybackSpeedButton : public ChromeButton {
    Q_OBJECT
public:
    PlaybackSpeedButton(PlayerEnvironment environment, ColorScheme scheme, QWidget* parent = nullptr);

    bool isPresented() const;
    // The open list, if any.
    SpeedPickerPopover* picker() const;

    void togglePopover();
    void selectSpeed(double speed);

private:
    void sync();

    PlayerEnvironment m_environment;
    ColorScheme m_scheme;
    QPointer<Popover> m_popover;
};

} // namespace lectoria
