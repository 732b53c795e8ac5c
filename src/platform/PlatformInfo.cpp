/*
 * Tells from environment variables whether a test run started the process, and joins Qt's product
 * name and kernel version into one line for support.
 */
#include "platform/PlatformInfo.h"

#include <QSysInfo>

namespace lectoria::PlatformInfo {

bool isRunningTests()
{
    static const bool runningTests = isRunningTests(QProcessEnvironment::systemEnvironment());
    return runningTests;
}

bool isRunningTests(const QProcessEnvironment& environment)
{
    return environment.contains(QStringLiteral("XCTestConfigurationFilePath"));
}

QString operatingSystemVersionString()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

} // namespace lectoria::PlatformInfo
