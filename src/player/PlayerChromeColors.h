#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>

namespace lectoria {

// The three colours of the player chrome: glyphs and titles, second lines, and the circles behind
// the play/pause and speed buttons.
struct PlayerChromeColors {
    QColor primary;
    QColor secondary;
    QColor fill;

    bool operator==(const PlayerChromeColors&) const = default;
};

PlayerChromeColors playerChromeColors(ColorScheme scheme);

} // namespace lectoria
