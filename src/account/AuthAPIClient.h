#pragma once

#include "account/AccountUser.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace lectoria {

// The client of the service's account endpoints: an immutable value that copies freely. Every
// request goes through `session`, the process's shared HTTP session.
class AuthAPIClient {
public:
    static constexpr std::chrono::seconds defaultRequestTimeout { 30 };

    // `requestTimeout`: how long a request other than the logout may go without any transfer.
    AuthAPIClient(QUrl baseURL, QNetworkAccessManager* session, DateSource now = referenceDateNow,
        std::chrono::milliseconds requestTimeout = defaultRequestTimeout);

    const QUrl& baseURL() const { return m_baseURL; }
    QNetworkAccessManager* session() const { return m_session; }

    // The base URL with each component appended as one path component.
    QUrl endpointURL(const QStringList& components) const;

    // Throws AuthError (network, invalidResponse, rejected, server) or the DecodingError of the answer.
    QCoro::Task<std::pair<AccountUser, TokenSet>> exchangeCode(QString code, QString codeVerifier) const;
    QCoro::Task<TokenSet> refreshTokens(QString refreshToken) const;
    // Throws the transport's URLError (timedOut once the request timeout has passed),
    // AuthError::invalidResponse for anything but a 200, or the DecodingError of the answer.
    QCoro::Task<AccountUser> fetchCurrentUser(QString accessToken) const;
    // Ends the session of `refreshToken` at the service; the outcome is ignored entirely.
    QCoro::Task<void> logout(QString refreshToken, QString accessToken) const;

    using JSONMembers = QList<std::pair<QString, std::optional<QString>>>;
    // A JSON POST; returns the body of a 2xx answer. Members that are absent are left out.
    QCoro::Task<QByteArray> postJSON(QStringList components, JSONMembers body) const;

    // The string member "error" of a JSON object body, exactly as sent.
    static std::optional<QString> serverErrorMessage(const QByteArray& data);

private:
    QUrl m_baseURL;
    QNetworkAccessManager* m_session;
    DateSource m_now;
    std::chrono::milliseconds m_requestTimeout;
};

} // namespace lectoria
