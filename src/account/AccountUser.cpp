/*
 * Chooses the name to show for a user, and converts the user to and from JSON.
 */
#include "account/AccountUser.h"

#include "base/Json.h"

#include "BuildConfig.h"

namespace lectoria {

QString AccountUser::displayName() const
{
    return displayName(relaySuffixes());
}

QStringList AccountUser::relaySuffixes()
{
    // Empty entries are dropped, so an empty setting means that no address counts as a relay.
    return QString::fromUtf8(BuildConfig::relaySuffixes).split(u',', Qt::SkipEmptyParts);
}

bool AccountUser::isRelayAddress(const QString& email, const QStringList& relaySuffixes)
{
    const QString lowered = email.toLower();
    for (QString suffix : relaySuffixes) {
        suffix = suffix.trimmed().toLower();
        if (suffix.startsWith(u'@'))
            suffix.remove(0, 1);
        if (!suffix.isEmpty() && lowered.endsWith(u'@' + suffix))
            return true;
    }
    return false;
}

QString AccountUser::displayName(const QStringList& relaySuffixes) const
{
    // A name of spaces counts as missing; any other is returned untrimmed.
    if (name && !name->trimmed().isEmpty())
        return *name;
    if (isRelayAddress(email, relaySuffixes))
        return QStringLiteral("Apple Account");
    return email;
}

AccountUser AccountUser::fromJson(const QJsonObject& object)
{
    // The values follow the order of the struct's fields; swapping two flags would still compile.
    return {
        json::requireString(object, QStringLiteral("id")),
        json::requireString(object, QStringLiteral("email")),
        json::optionalString(object, QStringLiteral("name")),
        json::requireBool(object, QStringLiteral("isVerified")),
        json::requireBool(object, QStringLiteral("hasAppleId")),
        json::requireBool(object, QStringLiteral("hasGoogleId")),
    };
}

QJsonObject AccountUser::toJson() const
{
    QJsonObject object {
        { QStringLiteral("id"), id },
        { QStringLiteral("email"), email },
        { QStringLiteral("isVerified"), isVerified },
        { QStringLiteral("hasAppleId"), hasAppleId },
        { QStringLiteral("hasGoogleId"), hasGoogleId },
    };
    // fromJson() reads a missing name as none, so both directions agree.
    if (name)
        object.insert(QStringLiteral("name"), *name);
    return object;
}

} // namespace lectoria
