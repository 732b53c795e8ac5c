/*
 * Builds the bus names from the single application id, so changing that id moves the object path,
 * the interface and the error names together.
 */
#include "capture/ReadSelectionService.h"

#include "capturetypes/TextTooLongError.h"

#include "BuildConfig.h"

namespace lectoria {

QString ReadSelectionService::serviceName()
{
    return QString::fromLatin1(BuildConfig::appID);
}

QString ReadSelectionService::objectPath()
{
    // Path elements on D-Bus may not contain dots, so "a.b.C" becomes "/a/b/C". The replacement
    // edits the temporary string that serviceName() returns.
    return QLatin1Char('/') + serviceName().replace(QLatin1Char('.'), QLatin1Char('/'));
}

QString ReadSelectionService::interfaceName()
{
    return serviceName() + QStringLiteral(".ReadSelection");
}

QString ReadSelectionService::noTextErrorName()
{
    return serviceName() + QStringLiteral(".Error.NoText");
}

QString ReadSelectionService::tooLongErrorName()
{
    return serviceName() + QStringLiteral(".Error.TooLong");
}

QString ReadSelectionService::notKeptErrorName()
{
    return serviceName() + QStringLiteral(".Error.NotKept");
}

QString ReadSelectionService::tooLongMessage(qsizetype maximumLength)
{
    return TextTooLongError::message(maximumLength);
}

} // namespace lectoria
