/*
 * Builds token sets from server tokens and converts them to and from JSON. The expiry comes from
 * the access token itself or, failing that, from a fixed lifetime; the JSON form carries the
 * resulting date, so a loaded set keeps it without parsing the token again.
 */
#include "account/TokenSet.h"

#include "base/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace lectoria {

namespace {

constexpr double fallbackLifetime = 600;

} // namespace

TokenSet TokenSet::fromServerTokens(const QString& accessToken, const QString& refreshToken, double now)
{
    // If the token's expiry cannot be read at a time of 1000, the set expires at 1600.
    return { accessToken, refreshToken, jwtExpiry(accessToken).value_or(now + fallbackLifetime) };
}

std::optional<double> TokenSet::jwtExpiry(const QString& token)
{
    // Empty pieces are dropped before counting, so "a..c" has two and is refused.
    const QStringList pieces = token.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QString payload = pieces.at(1);
    payload.replace(u'-', u'+').replace(u'_', u'/');
    // Restores the padding that tokens leave out: a payload of 10 characters gets two "=".
    while (payload.size() % 4 != 0)
        payload.append(u'=');
    // Strict decoding refuses any character outside the alphabet (a non-Latin-1 one becomes "?") and
    // misplaced padding.
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return std::nullopt;
    const QJsonValue exp = document.object().value(QStringLiteral("exp"));
    // An "exp" sent as a string is not converted; the fallback lifetime applies.
    if (!exp.isDouble())
        return std::nullopt;
    // Converts Unix seconds to a reference date: 978308200 becomes 1000.
    return exp.toDouble() - referenceDateUnixOffset;
}

QJsonObject TokenSet::toJson() const
{
    return QJsonObject {
        { QStringLiteral("accessToken"), accessToken },
        { QStringLiteral("refreshToken"), refreshToken },
        { QStringLiteral("accessExpiresAt"), accessExpiresAt },
    };
}

QByteArray TokenSet::toJsonBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

TokenSet TokenSet::fromJson(const QJsonObject& object)
{
    return {
        json::requireString(object, QStringLiteral("accessToken")),
        json::requireString(object, QStringLiteral("refreshToken")),
        json::requireDouble(object, QStringLiteral("accessExpiresAt")),
    };
}

TokenSet TokenSet::fromJsonBytes(const QByteArray& data)
{
    return fromJson(json::parseObject(data));
}

} // namespace lectoria
