#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace lectoria::PlatformInfo {

// Whether the process runs under the test host: the designed environment variable
// XCTestConfigurationFilePath is set, whatever its value. Launch skips the global hot key, the updater,
// the selection service and the sign-in offer then. Decided at the first call and kept for the process.
bool isRunningTests();
// The same decision for a given environment.
bool isRunningTests(const QProcessEnvironment& environment);

// The operating system as support wants to see it, for example "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
QString operatingSystemVersionString();

} // namespace lectoria::PlatformInfo
