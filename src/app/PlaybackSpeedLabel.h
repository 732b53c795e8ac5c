#pragma once

#include <QString>

namespace lectoria {

// A playback rate as the speed controls show it: the number in the current default locale with at
// most two fraction digits and no trailing zeros, followed by "×" ("1×", "1.25×", "1,5×").
QString playbackSpeedLabel(double speed);

} // namespace lectoria
