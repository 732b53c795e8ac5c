#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>

namespace lectoria {

// The mini player's colours that depend on the colour scheme.
struct MiniPlayerColors {
    // Reader text, "Ready when you are", key-cap glyphs, the jump button's foreground.
    QColor strong;
    // Secondary texts and the idle icon.
    QColor muted;
    // The plates behind the reader's lines.
    QColor lineBacking;
    QColor keyCapFill;
    QColor keyCapBorder;

    bool operator==(const MiniPlayerColors&) const = default;
};

MiniPlayerColors miniPlayerColors(ColorScheme scheme);

} // namespace lectoria
