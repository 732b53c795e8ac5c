#pragma once

#include "player/ChromeButton.h"
#include "ui/kit/ColorScheme.h"

#include <functional>

namespace lectoria {

// A plain icon button of the players: an 18-point glyph in the primary chrome colour, centred in a
// 32 × 44 frame that takes clicks as a whole. Its help text is its tooltip and accessible name.
class PlayerIconButton : public ChromeButton {
    Q_OBJECT
public:
    PlayerIconButton(
        AppIcon icon, const QString& help, std::function<void()> action, ColorScheme scheme, QWidget* parent = nullptr);
};

} // namespace lectoria
