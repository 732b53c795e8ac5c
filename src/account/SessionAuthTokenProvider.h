#pragma once

#include "account/AuthSession.h"
#include "speech/AuthTokenProvider.h"

#include <QPointer>

#include <exception>

namespace lectoria {

// The speech client's token source, backed by the account's session. "Nobody signed in" becomes
// SpeechServiceError::signInRequired; any other failure a cannot-connect URL error.
class SessionAuthTokenProvider final : public AuthTokenProvider {
public:
    explicit SessionAuthTokenProvider(AuthSession* session);

    AuthSession* session() const { return m_session; }

    QCoro::Task<std::optional<QString>> accessToken() override;
    QCoro::Task<std::optional<QString>> refreshedAccessToken() override;

    // The error the speech client sees for a failure of the session.
    static std::exception_ptr mapTokenError(std::exception_ptr error);

private:
    QPointer<AuthSession> m_session;
};

} // namespace lectoria
