#pragma once

#include <QString>

namespace lectoria::PlatformInfo {

// Whether the process runs under the test host (the designed environment variable is set); launch
// skips the global hot key, the updater, the selection service and the sign-in offer then.
bool isRunningTests();

} // namespace lectoria::PlatformInfo
