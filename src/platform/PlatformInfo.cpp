#include "platform/PlatformInfo.h"

#include <QtGlobal>

namespace lectoria::PlatformInfo {

bool isRunningUnderTestHost()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}

} // namespace lectoria::PlatformInfo
