#include "ui/kit/DurationText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace lectoria {

namespace {

// Rounds halves away from zero into a 64-bit integer, saturating at its limits. The caller has
// ruled out not-a-number.
std::int64_t roundedSaturating(double value)
{
    const double rounded = std::round(value);
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (rounded >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (rounded < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

QString twoDigits(std::int64_t value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString durationText(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("< 1 min");
    const std::int64_t minutes = roundedSaturating(seconds / 60.0);
    if (minutes < 1)
        return QStringLiteral("< 1 min");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QStringLiteral("m");
}

QString clockText(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    std::int64_t total = roundedSaturating(seconds);
    if (total < 0)
        total = 0;
    if (total < 3600)
        return QString::number(total / 60) + QLatin1Char(':') + twoDigits(total % 60);
    return QString::number(total / 3600) + QLatin1Char(':') + twoDigits(total % 3600 / 60) + QLatin1Char(':')
        + twoDigits(total % 60);
}

} // namespace lectoria
