#pragma once

#include "ui/kit/ColorScheme.h"

#include <QString>

class QAbstractScrollArea;

namespace lectoria {

// Slim scroll indicators in place of Fusion's full scroll bars: no arrow buttons and no groove,
// only a rounded thumb tinted for `scheme`, so a white popover or page stays white to its edge.
void useScrollIndicators(QAbstractScrollArea* area, ColorScheme scheme);

// The style sheet `useScrollIndicators` gives both scroll bars.
QString scrollIndicatorStyleSheet(ColorScheme scheme);

} // namespace lectoria
