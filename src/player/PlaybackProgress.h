#pragma once

#include <QString>

namespace lectoria {

class PlaybackModel;

// How far the reading has got, as the progress track and the time line show it: the playhead over
// the text's length (UTF-16 units), at most 1; 0 for a text shorter than one unit, whose playhead
// is then not read. There is no lower limit: the track clamps what it draws.
double playbackFraction(qint64 documentLength, qint64 playhead);
double playbackFraction(const PlaybackModel& playback);

// The progress track's accessible value: "42 percent", the fraction × 100 truncated toward zero.
QString progressPercentText(double fraction);

// The second line of the now-playing text: "Selected text · 1:05 / 4:10", the elapsed time being
// the total times the fraction (the position in the text, not the audio clock).
QString nowPlayingTimeLine(const QString& sourceLabel, double fraction, double totalSeconds);
// Its clocks alone: "1:05 / 4:10".
QString nowPlayingClocks(double fraction, double totalSeconds);
// What joins the source label to the clocks: " · ".
QString nowPlayingSeparator();

} // namespace lectoria
