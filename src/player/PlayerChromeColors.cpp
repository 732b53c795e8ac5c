/*
 * Chooses the player's colours by scheme: white at three opacities for dark, shared palette
 * colours for any other.
 */
#include "player/PlayerChromeColors.h"

#include "ui/kit/Palette.h"

namespace lectoria {

namespace {

QColor whiteAt(float opacity)
{
    QColor color = Qt::white;
    color.setAlphaF(opacity);
    return color;
}

} // namespace

PlayerChromeColors playerChromeColors(ColorScheme scheme)
{
    // Values fill the struct by position: primary, secondary, fill.
    if (scheme == ColorScheme::dark)
        return { whiteAt(0.92f), whiteAt(0.6f), whiteAt(0.12f) };
    return { Palette::chromeInk(), Palette::secondaryInk(), Palette::chromeFill() };
}

} // namespace lectoria
