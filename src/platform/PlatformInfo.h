#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace lectoria::PlatformInfo {

// Whether the process runs under a test harness rather than for the user: the environment variable
// XCTestConfigurationFilePath is set, whatever its value. The designed name is kept; nothing on a Linux
// desktop sets it, only a test run that starts the application does. Launch skips the global hot key,
// the updater, the selection service and the sign-in offer then. Decided at the first call and kept for
// the process.
bool isRunningTests();
// The same decision for a given environment.
bool isRunningTests(const QProcessEnvironment& environment);

// The operating system as support wants to see it, for example "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
QString operatingSystemVersionString();

} // namespace lectoria::PlatformInfo
