/*
 * Passes the speech client's token requests on to AuthSession and translates its failures. Both
 * requests run askSession with a different member function, and whatever that throws goes through
 * mapTokenError.
 */
#include "account/SessionAuthTokenProvider.h"

#include "account/AuthSession.h"
#include "base/URLError.h"
#include "speech/SpeechServiceError.h"

namespace lectoria {

SessionAuthTokenProvider::SessionAuthTokenProvider(AuthSession* session)
    : m_session(session)
{
}

std::exception_ptr SessionAuthTokenProvider::mapTokenError(std::exception_ptr error)
{
    // An exception_ptr does not reveal its type, so the error is thrown again and caught by type.
    try {
        std::rethrow_exception(error);
    } catch (const AuthSession::TokenUnavailable& unavailable) {
        if (unavailable.kind() == AuthSession::TokenUnavailable::Kind::signedOut)
            return std::make_exception_ptr(SpeechServiceError::signInRequired());
    } catch (...) {
    }
    // A TokenUnavailable of kind refreshFailed gets here too, as does a CancellationError from a
    // session destroyed during the wait.
    return std::make_exception_ptr(URLError(URLError::cannotConnectToHost));
}

namespace {

QCoro::Task<std::optional<QString>> askSession(
    QPointer<AuthSession> session, QCoro::Task<QString> (AuthSession::*operation)())
{
    // A session that is gone holds nobody's tokens.
    if (!session)
        throw SpeechServiceError::signInRequired();
    std::exception_ptr failure;
    try {
        QString token = co_await (session.data()->*operation)();
        co_return token;
    } catch (...) {
        failure = SessionAuthTokenProvider::mapTokenError(std::current_exception());
    }
    std::rethrow_exception(failure);
}

} // namespace

QCoro::Task<std::optional<QString>> SessionAuthTokenProvider::accessToken()
{
    // The session pointer is copied into the coroutine, which therefore does not need this
    // provider to stay alive.
    return askSession(m_session, &AuthSession::validAccessToken);
}

QCoro::Task<std::optional<QString>> SessionAuthTokenProvider::refreshedAccessToken()
{
    return askSession(m_session, &AuthSession::forceRefresh);
}

} // namespace lectoria
