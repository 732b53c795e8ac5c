#pragma once

#include "account/ReferenceDate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace lectoria {

// The signed-in account's tokens on this device.
struct TokenSet {
    QString accessToken;
    QString refreshToken;
    double accessExpiresAt = 0; // seconds since 2001-01-01 UTC

    bool operator==(const TokenSet&) const = default;

    // A set built from the two tokens the service returned: the access token's JWT expiry, else
    // 600 s after `now`.
    static TokenSet fromServerTokens(const QString& accessToken, const QString& refreshToken, double now);

    // The "exp" claim of a JWT as a reference date; the signature is not examined.
    static std::optional<double> jwtExpiry(const QString& token);

    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    // Throws DecodingError unless all three members are present with their types.
    static TokenSet fromJson(const QJsonObject& object);
    static TokenSet fromJsonBytes(const QByteArray& data);
};

} // namespace lectoria
