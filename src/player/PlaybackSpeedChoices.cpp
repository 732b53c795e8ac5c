/*
 * Supplies the speeds as one shared list, each value exact in binary floating point.
 */
#include "player/PlaybackSpeedChoices.h"

namespace lectoria {

const QList<double>& playbackSpeedChoices()
{
    static const QList<double> choices { 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0 };
    return choices;
}

} // namespace lectoria
