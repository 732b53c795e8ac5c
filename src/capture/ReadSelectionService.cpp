#include "capture/ReadSelectionService.h"

#include "BuildConfig.h"

namespace lectoria {

QString ReadSelectionService::serviceName()
{
    return QString::fromLatin1(BuildConfig::appID);
}

QString ReadSelectionService::objectPath()
{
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
    return QStringLiteral("There's too much text to read at once: Lectoria reads up to %L1 characters.")
        .arg(maximumLength);
}

} // namespace lectoria
