#pragma once

#include <QString>

namespace lectoria {

// Listening time in whole minutes: "< 1 min", "42 min", "2h 5m". Not-a-number and infinite
// durations read "< 1 min"; values beyond what 64 bits hold saturate.
QString durationText(double seconds);

// A playback clock: "1:05" below an hour, "1:02:05" from an hour on; negative values, not-a-number
// and infinity read "0:00"; values beyond what 64 bits hold saturate.
QString clockText(double seconds);

} // namespace lectoria
