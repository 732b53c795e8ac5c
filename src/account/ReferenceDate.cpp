/*
 * Reads the system clock and shifts Unix time to the 2001 epoch: 978307260 becomes 60.
 */
#include "account/ReferenceDate.h"

#include <chrono>

namespace lectoria {

double referenceDateNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - referenceDateUnixOffset;
}

} // namespace lectoria
