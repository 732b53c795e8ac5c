/*
 * Sends the account requests over HTTP and turns the answers into values or typed errors. The code
 * exchange and the token refresh both go through postJSON, which sorts a finished reply into a
 * body or an AuthError; they then decode the body and date the tokens with the injected clock. The
 * current-user request and the logout build their own requests, because the first reports
 * transport errors in detail and the second ignores its result. The coroutines work on a local
 * copy of the client, so they read no member of the original after suspending.
 */
#include "account/AuthAPIClient.h"

#include "account/AuthError.h"
#include "base/Json.h"
#include "base/URLError.h"
#include "base/network/APIReply.h"
#include "base/network/SharedAPISession.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>

namespace lectoria {

namespace {

using namespace std::chrono_literals;

// Replaces m_requestTimeout for the logout alone, whatever limit the client was built with.
constexpr auto logoutTimeout = 60s;

// Errors that come with an HTTP status are answers, not transport failures.
bool isTransportFailure(const QNetworkReply& reply)
{
    // A 404 sets both an error and a status, so it counts as an answer; a refused connection sets
    // an error and no status, so it is a transport failure.
    return reply.error() != QNetworkReply::NoError && !httpStatus(reply);
}

QByteArray compactJSON(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

AuthAPIClient::AuthAPIClient(
    QUrl baseURL, QNetworkAccessManager* session, DateSource now, std::chrono::milliseconds requestTimeout)
    : m_baseURL(std::move(baseURL))
    , m_session(session)
    , m_now(std::move(now))
    , m_requestTimeout(requestTimeout)
{
}

QUrl AuthAPIClient::endpointURL(const QStringList& components) const
{
    QUrl url = m_baseURL;
    // Stays percent-encoded while it is extended, so an escaped slash in the base path does not
    // become a separator.
    QString path = url.path(QUrl::FullyEncoded);
    for (const QString& component : components) {
        // Base paths "/v1" and "/v1/" both lead to "/v1/api" for the component "api".
        if (!path.endsWith(u'/'))
            path.append(u'/');
        // Escapes a slash inside a component too: "a/b" becomes "a%2Fb" and remains one path
        // component.
        path.append(QString::fromLatin1(QUrl::toPercentEncoding(component)));
    }
    // The default mode of setPath would take the percent signs literally and turn "%2F" into
    // "%252F".
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

QCoro::Task<QByteArray> AuthAPIClient::postJSON(QStringList components, JSONMembers body) const
{
    // Copied before the first suspension: the caller's client may be gone when the answer arrives.
    const AuthAPIClient self = *this;
    QJsonObject object;
    for (const auto& [key, value] : body) {
        if (value)
            object.insert(key, *value);
    }
    QNetworkRequest request = makeAPIRequest(self.endpointURL(components), self.m_requestTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    APIReplyPointer reply(self.m_session->post(request, compactJSON(object)));
    co_await reply.get();

    if (isTransportFailure(*reply))
        throw AuthError::network();
    const std::optional<int> status = httpStatus(*reply);
    if (!status)
        throw AuthError::invalidResponse();
    const QByteArray data = reply->readAll();
    // Any other status is an error here, so a 302 that gets this far ends as AuthError::server,
    // like a 500.
    if (*status >= 200 && *status <= 299)
        co_return data;
    // The service's own text comes first; a 502 without one gives "Request failed (502)".
    const QString message = serverErrorMessage(data).value_or(QStringLiteral("Request failed (%1)").arg(*status));
    // AuthSession depends on this split: a rejected refresh makes it drop its tokens, while a
    // server error leaves them in place.
    if (*status == 400 || *status == 401 || *status == 403)
        throw AuthError::rejected(message);
    throw AuthError::server(message);
}

std::optional<QString> AuthAPIClient::serverErrorMessage(const QByteArray& data)
{
    return errorMessageInBody(data);
}

QCoro::Task<std::pair<AccountUser, TokenSet>> AuthAPIClient::exchangeCode(QString code, QString codeVerifier) const
{
    const AuthAPIClient self = *this;
    const QStringList path { QStringLiteral("api"), QStringLiteral("auth"), QStringLiteral("desktop"),
        QStringLiteral("exchange") };
    const JSONMembers body { { QStringLiteral("code"), code }, { QStringLiteral("codeVerifier"), codeVerifier } };
    const QByteArray data = co_await self.postJSON(path, body);
    const QJsonObject object = json::parseObject(data);
    AccountUser user = AccountUser::fromJson(json::requireObject(object, QStringLiteral("user")));
    const QString accessToken = json::requireString(object, QStringLiteral("accessToken"));
    const QString refreshToken = json::requireString(object, QStringLiteral("refreshToken"));
    // The clock is read after the answer has arrived, so a fallback lifetime counts from receipt
    // and not from sending.
    co_return std::pair { std::move(user), TokenSet::fromServerTokens(accessToken, refreshToken, self.m_now()) };
}

QCoro::Task<TokenSet> AuthAPIClient::refreshTokens(QString refreshToken) const
{
    const AuthAPIClient self = *this;
    const QStringList path { QStringLiteral("api"), QStringLiteral("auth"), QStringLiteral("refresh") };
    const JSONMembers body { { QStringLiteral("refreshToken"), refreshToken } };
    const QByteArray data = co_await self.postJSON(path, body);
    const QJsonObject object = json::parseObject(data);
    const QString accessToken = json::requireString(object, QStringLiteral("accessToken"));
    // The answer has to bring a new refresh token as well; without one the whole refresh fails,
    // even if the access token is present.
    const QString newRefreshToken = json::requireString(object, QStringLiteral("refreshToken"));
    co_return TokenSet::fromServerTokens(accessToken, newRefreshToken, self.m_now());
}

QCoro::Task<AccountUser> AuthAPIClient::fetchCurrentUser(QString accessToken) const
{
    const AuthAPIClient self = *this;
    QNetworkRequest request
        = makeAPIRequest(self.endpointURL({ QStringLiteral("api"), QStringLiteral("auth"), QStringLiteral("me") }),
            self.m_requestTimeout);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    // Started before the request is sent, so the time given to transportError covers the whole
    // exchange.
    QElapsedTimer elapsed;
    elapsed.start();
    APIReplyPointer reply(self.m_session->get(request));
    co_await reply.get();

    if (isTransportFailure(*reply))
        throw transportError(*reply, std::chrono::milliseconds(elapsed.elapsed()));
    // The status is optional, so a reply without one also differs from 200 and ends here. A 401 is
    // not reported as rejected, unlike in postJSON.
    if (httpStatus(*reply) != 200)
        throw AuthError::invalidResponse();
    co_return AccountUser::fromJson(json::parseObject(reply->readAll()));
}

QCoro::Task<void> AuthAPIClient::logout(QString refreshToken, QString accessToken) const
{
    const AuthAPIClient self = *this;
    QNetworkRequest request = makeAPIRequest(
        self.endpointURL({ QStringLiteral("api"), QStringLiteral("auth"), QStringLiteral("logout") }), logoutTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    APIReplyPointer reply(
        self.m_session->post(request, compactJSON({ { QStringLiteral("refreshToken"), refreshToken } })));
    // Awaited only to keep the reply alive until the exchange is over; neither its status nor its
    // error is read.
    co_await reply.get();
}

} // namespace lectoria
