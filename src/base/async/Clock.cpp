/*
 * Reads the kernel's boot-time clock as nanoseconds since boot; the one shared instance holds no
 * state.
 */
#include "base/async/Clock.h"

#include <time.h>

namespace lectoria {

std::chrono::nanoseconds BootClock::now() const
{
    timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

BootClock& BootClock::shared()
{
    static BootClock clock;
    return clock;
}

} // namespace lectoria
