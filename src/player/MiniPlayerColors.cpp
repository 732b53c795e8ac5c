/*
 * Returns one fixed set of colours per scheme, in the field order of MiniPlayerColors: strong,
 * muted, lineBacking, keyCapFill, keyCapBorder. A new field must be added at the same place in
 * both lists.
 */
#include "player/MiniPlayerColors.h"

#include "ui/kit/Palette.h"

namespace lectoria {

MiniPlayerColors miniPlayerColors(ColorScheme scheme)
{
    if (scheme == ColorScheme::light) {
        return { QColor::fromRgbF(0, 0, 0, 0.82), QColor::fromRgbF(0, 0, 0, 0.62), QColor::fromRgbF(0, 0, 0, 0.28),
            QColor::fromRgbF(1, 1, 1, 0.26), QColor::fromRgbF(1, 1, 1, 0.28) };
    }
    return { QColor::fromRgbF(1, 1, 1, 0.9), QColor::fromRgbF(1, 1, 1, 0.72), Palette::darkLineBacking(),
        QColor::fromRgbF(1, 1, 1, 0.12), QColor::fromRgbF(1, 1, 1, 0.14) };
}

} // namespace lectoria
