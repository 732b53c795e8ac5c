#include "app/PlaybackSpeedLabel.h"

#include <QLocale>

#include <cmath>

namespace lectoria {

QString playbackSpeedLabel(double speed)
{
    int fractionDigits = 0;
    if (std::isfinite(speed)) {
        // Counting the digits on the rounded hundredths keeps the locale's own digits and separator.
        const double hundredths = std::round(std::abs(speed) * 100.0);
        if (std::fmod(hundredths, 10.0) != 0)
            fractionDigits = 2;
        else if (std::fmod(hundredths, 100.0) != 0)
            fractionDigits = 1;
    }
    // A default-constructed QLocale follows later changes of the default locale.
    return QLocale().toString(speed, 'f', fractionDigits) + QChar(0x00D7);
}

} // namespace lectoria
