#include "account/TokenSet.h"

#include "base/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace lectoria {

namespace {

constexpr double fallbackLifetime = 600;

bool isStrictBase64(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '=') {
            ++padding;
            continue;
        }
        // Padding only at the end.
        if (padding > 0)
            return false;
        const bool alphabet
            = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet)
            return false;
    }
    return padding <= 2;
}

} // namespace

TokenSet TokenSet::fromServerTokens(const QString& accessToken, const QString& refreshToken, double now)
{
    return { accessToken, refreshToken, jwtExpiry(accessToken).value_or(now + fallbackLifetime) };
}

std::optional<double> TokenSet::jwtExpiry(const QString& token)
{
    const QStringList pieces = token.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    QString payload = pieces.at(1);
    payload.replace(u'-', u'+').replace(u'_', u'/');
    while (payload.size() % 4 != 0)
        payload.append(u'=');
    // Non-Latin-1 characters must fail rather than be folded into the alphabet.
    for (const QChar c : std::as_const(payload)) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray base64 = payload.toLatin1();
    if (!isStrictBase64(base64))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().isEmpty())
        return std::nullopt;
    const QJsonValue exp = document.object().value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return std::nullopt;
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
