#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QPalette>

namespace lectoria {

// The fixed colours every screen is drawn from (sRGB). None of them changes with the colour scheme.
class Palette {
public:
    Palette() = delete;

    static const QColor& ink();
    static const QColor& secondaryInk();
    static const QColor& mutedInk();
    static const QColor& hairline();
    static const QColor& paper();
    static const QColor& wash();
    static const QColor& track();
    static const QColor& white();
    static const QColor& accent();
    static const QColor& accentSoft();
    static const QColor& warning();
    static const QColor& chromeInk();
    static const QColor& chromeFill();
    static const QColor& onAccentInk();
    static const QColor& darkLineBacking();
    static const QColor& darkCardTint();
    static const QColor& badgeStroke();

    // The Fusion palette of a window drawn in `scheme`: light windows set it on themselves, the
    // application as a whole takes the dark one.
    static QPalette qtPalette(ColorScheme scheme);
};

} // namespace lectoria
