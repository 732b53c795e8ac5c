#pragma once

#include <QList>

namespace lectoria {

// The speeds the speed controls offer, slowest first: 0.5 to 2 in steps of 0.25.
const QList<double>& playbackSpeedChoices();

} // namespace lectoria
