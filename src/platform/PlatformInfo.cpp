#include "platform/PlatformInfo.h"

#include <QtGlobal>

namespace lectoria::PlatformInfo {

bool isRunningTests()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

} // namespace lectoria::PlatformInfo
