// The account service's answers: the JSON of the code exchange and the refresh (user and tokens,
// the access token's JWT expiry), the stored token set, and the message of an error answer.
#include "FuzzSupport.h"

#include "account/AccountUser.h"
#include "account/AuthAPIClient.h"
#include "account/TokenSet.h"
#include "base/AppError.h"
#include "base/Json.h"

#include <cmath>

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // The code exchange's answer, read as the client reads it.
    try {
        const QJsonObject object = json::parseObject(bytes);
        try {
            const AccountUser user = AccountUser::fromJson(json::requireObject(object, QStringLiteral("user")));
            fuzz::require(AccountUser::fromJson(user.toJson()) == user, "user round-trips");
            user.displayName({ QStringLiteral("privaterelay.example"), QStringLiteral("@relay.example") });
        } catch (const AppError&) {
        }
        try {
            const TokenSet tokens
                = TokenSet::fromServerTokens(json::requireString(object, QStringLiteral("accessToken")),
                    json::requireString(object, QStringLiteral("refreshToken")), 800'000'000);
            fuzz::require(TokenSet::fromJsonBytes(tokens.toJsonBytes()) == tokens, "token set round-trips");
        } catch (const AppError&) {
        }
    } catch (const AppError&) {
    }
    // The token set as stored, and a token on its own.
    try {
        const TokenSet stored = TokenSet::fromJsonBytes(bytes);
        fuzz::require(TokenSet::fromJsonBytes(stored.toJsonBytes()) == stored, "stored set round-trips");
    } catch (const AppError&) {
    }
    TokenSet::jwtExpiry(QString::fromUtf8(bytes));
    AuthAPIClient::serverErrorMessage(bytes);
    return 0;
}
