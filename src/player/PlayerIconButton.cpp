/*
 * Sets up a chrome button of fixed size, glyph and colour that runs one action per click. An empty
 * action is accepted and makes the click do nothing.
 */
#include "player/PlayerIconButton.h"

#include "player/PlayerChromeColors.h"

namespace lectoria {

PlayerIconButton::PlayerIconButton(
    AppIcon icon, const QString& help, std::function<void()> action, ColorScheme scheme, QWidget* parent)
    : ChromeButton(QSize(32, 44), parent)
{
    setGlyph(icon, 18);
    setColor(playerChromeColors(scheme).primary);
    setHelp(help);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace lectoria
