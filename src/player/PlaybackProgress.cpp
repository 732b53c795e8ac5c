/*
 * Turns a position in the text into a fraction, and that fraction into the percentage and clock
 * strings shown for a reading. The functions keep no state.
 */
#include "player/PlaybackProgress.h"

#include "playback/PlaybackModel.h"
#include "ui/kit/DurationText.h"

#include <algorithm>
#include <cmath>

namespace lectoria {

double playbackFraction(qint64 documentLength, qint64 playhead)
{
    // Also keeps the division below from dividing by zero.
    if (documentLength < 1)
        return 0.0;
    return std::min(1.0, static_cast<double>(playhead) / static_cast<double>(documentLength));
}

double playbackFraction(const PlaybackModel& playback)
{
    const qint64 length = playback.documentLength();
    return length < 1 ? 0.0 : playbackFraction(length, playback.playhead());
}

QString progressPercentText(double fraction)
{
    // Converting NaN or infinity to an integer is undefined, so both count as 0; 0.999 gives 99,
    // not 100.
    const double percent = std::isfinite(fraction) ? std::trunc(fraction * 100.0) : 0.0;
    return QStringLiteral("%1 percent").arg(static_cast<qlonglong>(percent));
}

QString nowPlayingTimeLine(const QString& sourceLabel, double fraction, double totalSeconds)
{
    return sourceLabel + nowPlayingSeparator() + nowPlayingClocks(fraction, totalSeconds);
}

QString nowPlayingSeparator()
{
    return QStringLiteral(" \u00B7 ");
}

QString nowPlayingClocks(double fraction, double totalSeconds)
{
    // With 250 seconds in total and a fraction of 0.26, the elapsed clock stands for 65 seconds:
    // "1:05 / 4:10".
    return QStringLiteral("%1 / %2").arg(clockText(totalSeconds * fraction), clockText(totalSeconds));
}

} // namespace lectoria
