#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace lectoria {

// The signed-in user as the service describes it.
struct AccountUser {
    QString id;
    QString email;
    std::optional<QString> name;
    bool isVerified = false;
    bool hasAppleId = false;
    bool hasGoogleId = false;

    bool operator==(const AccountUser&) const = default;

    // The name shown for the user, with the relay suffixes of the build settings.
    QString displayName() const;
    // `relaySuffixes` are domains of the private e-mail relay, with or without the leading "@".
    QString displayName(const QStringList& relaySuffixes) const;

    // Whether the address, lower-cased, ends with one of the relay suffixes.
    static bool isRelayAddress(const QString& email, const QStringList& relaySuffixes);
    // The relay suffixes of the build settings.
    static QStringList relaySuffixes();

    // Throws DecodingError; "name" may be missing or null.
    static AccountUser fromJson(const QJsonObject& object);
    // Leaves "name" out when absent.
    QJsonObject toJson() const;
};

} // namespace lectoria
