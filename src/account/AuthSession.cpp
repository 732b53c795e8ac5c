/*
 * Holds the current token set in memory, copies its changes to the keychain on a worker queue and
 * renews it through the API client. Operations that use the set first wait for m_loaded, which the
 * load begun in the constructor completes. A refresh is shared through m_flight: the caller that
 * opens the flight starts the request and applies the outcome, and later callers await the same
 * result. m_generation tells a finished refresh whether its starting set is still the one held,
 * while m_signIn ignores replacements made by a refresh.
 */
#include "account/AuthSession.h"

#include "account/AuthError.h"
#include "base/WorkerThreads.h"
#include "base/async/Coroutines.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

namespace lectoria {

namespace {

constexpr double validityMargin = 30;

QString describe(AuthSession::TokenUnavailable::Kind kind)
{
    return kind == AuthSession::TokenUnavailable::Kind::signedOut
        ? QStringLiteral("Nobody is signed in.")
        : QStringLiteral("The access token could not be refreshed.");
}

} // namespace

AuthSession::TokenUnavailable::TokenUnavailable(Kind kind)
    : AppError(domainName, static_cast<int>(kind), describe(kind))
    , m_kind(kind)
{
}

AuthSession::AuthSession(const QString& service, const QString& account, AuthAPIClient api, QObject* parent)
    : AuthSession(KeychainTokenStore(service, account), std::move(api), referenceDateNow, parent)
{
}

AuthSession::AuthSession(KeychainTokenStore store, AuthAPIClient api, DateSource now, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_api(std::move(api))
    , m_now(std::move(now))
{
    // The only load of the session's life; apart from it, only the destructor completes m_loaded.
    detach(loadStoredTokens(), this);
}

AuthSession::~AuthSession()
{
    // Operations still waiting for the stored set end rather than wait for ever.
    m_loaded.setException(std::make_exception_ptr(CancellationError()));
}

QCoro::Task<void> AuthSession::loadStoredTokens()
{
    QPointer<AuthSession> self(this);
    // The worker gets its own copy of the store, so the read does not depend on the session, which
    // may be destroyed meanwhile.
    const KeychainTokenStore store = m_store;
    QFuture<std::optional<TokenSet>> loading = QtConcurrent::run(
        KeychainTokenStore::serialQueue(), WorkerThreads::prepared([store] { return store.load(); }));
    std::optional<TokenSet> loaded = co_await loading;
    if (!self)
        co_return;
    // Set before m_loaded completes, so that resumed waiters find the loaded set. The generation
    // needs no change, since no replacement or refresh can begin earlier.
    m_tokens = std::move(loaded);
    m_loaded.setValue();
}

QCoro::Task<void> AuthSession::ready() const
{
    co_await m_loaded;
}

QCoro::Task<void> AuthSession::whenLoaded()
{
    QPointer<AuthSession> self(this);
    // Waits on a local copy, because the member may go away with the session during the wait.
    const SharedResult<void> loaded = m_loaded;
    co_await loaded;
    if (!self)
        throw CancellationError();
}

QCoro::Task<bool> AuthSession::hasTokens()
{
    co_await whenLoaded();
    co_return m_tokens.has_value();
}

QCoro::Task<std::optional<TokenSet>> AuthSession::tokens()
{
    co_await whenLoaded();
    std::optional<TokenSet> current = m_tokens;
    co_return current;
}

void AuthSession::setOnInvalidate(std::function<void()> handler)
{
    m_onInvalidate = std::move(handler);
}

void AuthSession::replaceTokens(std::optional<TokenSet> tokens, bool refreshed)
{
    m_tokens = std::move(tokens);
    // Counts refreshed sets as well, which is how callers that joined a refresh notice that its
    // starter has already applied it.
    ++m_generation;
    if (!refreshed)
        ++m_signIn;
    // Callers asking from now on must not join a refresh of the previous set.
    m_flight.reset();
}

QFuture<void> AuthSession::saveInBackground(const TokenSet& tokens) const
{
    // The save's result is not looked at: a set that cannot be kept still serves this run.
    return QtConcurrent::run(
        KeychainTokenStore::serialQueue(), WorkerThreads::prepared([store = m_store, tokens] { store.save(tokens); }));
}

QFuture<void> AuthSession::removeInBackground() const
{
    // The job uses a copy of the store and can outlast the session. The single-threaded queue
    // keeps it behind saves queued earlier, so an old save cannot bring a removed set back.
    return QtConcurrent::run(
        KeychainTokenStore::serialQueue(), WorkerThreads::prepared([store = m_store] { store.remove(); }));
}

QCoro::Task<void> AuthSession::storeTokens(TokenSet tokens)
{
    co_await whenLoaded();
    // Nothing suspends between replacing the set and queueing its save, so the keychain receives
    // changes in the order memory did.
    replaceTokens(tokens);
    QFuture<void> saving = saveInBackground(tokens);
    co_await saving;
}

QCoro::Task<void> AuthSession::clearTokens()
{
    co_await whenLoaded();
    replaceTokens(std::nullopt);
    QFuture<void> removing = removeInBackground();
    co_await removing;
}

QCoro::Task<bool> AuthSession::clearTokensOf(quint64 signIn)
{
    co_await whenLoaded();
    // Suppose the caller holds sign-in 3. After a sign-out the counter is 4 and no set is held, so
    // the answer is true; after a further sign-in a set is held, so it is false and that set
    // stays.
    if (m_signIn != signIn)
        co_return !m_tokens;
    co_await clearTokens();
    co_return true;
}

QCoro::Task<QString> AuthSession::validAccessToken()
{
    co_await whenLoaded();
    if (!m_tokens)
        throw TokenUnavailable(TokenUnavailable::Kind::signedOut);
    // With an expiry of 1000, the held token is handed out while the clock is below 970; from 970
    // on it is refreshed first.
    if (m_now() < m_tokens->accessExpiresAt - validityMargin) {
        QString token = m_tokens->accessToken;
        co_return token;
    }
    QString refreshed = co_await forceRefresh();
    co_return refreshed;
}

QCoro::Task<QString> AuthSession::forceRefresh()
{
    QPointer<AuthSession> self(this);
    co_await whenLoaded();
    if (!m_tokens)
        throw TokenUnavailable(TokenUnavailable::Kind::signedOut);
    const std::optional<TokenSet> refreshed = co_await performRefresh();
    if (refreshed)
        co_return refreshed->accessToken;
    // performRefresh gives no set for several reasons. If tokens are still held the refresh merely
    // failed and may be tried again; if they are gone, or the session is, nobody is signed in.
    if (!self || !m_tokens)
        throw TokenUnavailable(TokenUnavailable::Kind::signedOut);
    throw TokenUnavailable(TokenUnavailable::Kind::refreshFailed);
}

// Static and given everything by value, so it needs no session. Exceptions from the request become
// outcomes as well, so those awaiting the flight get an answer and not an endless wait.
QCoro::Task<void> AuthSession::runRefresh(AuthAPIClient api, QString refreshToken, SharedResult<RefreshOutcome> outcome)
{
    using Kind = RefreshOutcome::Kind;
    RefreshOutcome result;
    try {
        TokenSet tokens = co_await api.refreshTokens(refreshToken);
        result = { Kind::refreshed, std::move(tokens) };
    } catch (const AuthError& error) {
        // Only a refusal by the service condemns the tokens; network, server and invalid-response
        // errors leave them usable for another attempt.
        result = { error.kind() == AuthError::Kind::rejected ? Kind::rejected : Kind::unavailable, std::nullopt };
    } catch (...) {
        result = { Kind::unavailable, std::nullopt };
    }
    outcome.setValue(std::move(result));
}

QCoro::Task<std::optional<TokenSet>> AuthSession::performRefresh()
{
    using Kind = RefreshOutcome::Kind;
    QPointer<AuthSession> self(this);
    co_await whenLoaded();

    Flight flight;
    const bool starter = !m_flight;
    if (starter) {
        if (!m_tokens)
            co_return std::nullopt;
        flight = { SharedResult<RefreshOutcome>(), m_generation };
        // Published before the request starts, so a caller arriving while it runs joins it and
        // does not send the same refresh token again.
        m_flight = flight;
        // Runs on its own; its captures keep it alive whatever happens to this session.
        detach(runRefresh(m_api, m_tokens->refreshToken, flight.outcome), this);
    } else {
        // Copied, because m_flight may be reset or replaced during the wait below.
        flight = *m_flight;
    }

    const RefreshOutcome outcome = co_await flight.outcome;
    if (!self)
        co_return std::nullopt;
    // Clears only its own flight. The set may have been replaced during the wait and a newer
    // refresh begun, whose flight must stay joinable.
    if (starter && m_flight && m_flight->outcome == flight.outcome)
        m_flight.reset();

    // The set the refresh started from was replaced: applied by its starter already, or a sign-out
    // or a new sign-in came first. Either way the current state answers, and a stale outcome is dropped.
    if (m_generation != flight.startGeneration) {
        std::optional<TokenSet> current = m_tokens;
        co_return current;
    }

    switch (outcome.kind) {
    case Kind::refreshed:
        if (starter) {
            // Moves the generation from, say, 5 to 6. A joiner that recorded 5 and resumes
            // afterwards then returns m_tokens in the check above.
            replaceTokens(outcome.tokens, true);
            QFuture<void> saving = saveInBackground(*outcome.tokens);
            co_await saving;
        }
        // A joiner that resumes before the starter finds the generation unchanged and returns the
        // new set without applying it.
        co_return outcome.tokens;
    case Kind::rejected:
        if (starter) {
            replaceTokens(std::nullopt);
            // Queued before the handler runs, so a save that the handler brings about comes after
            // this deletion and survives it.
            QFuture<void> removing = removeInBackground();
            if (m_onInvalidate)
                m_onInvalidate();
            co_await removing;
        }
        co_return std::nullopt;
    case Kind::unavailable:
        // The held set stays, and with the flight cleared the next call can start a new request.
        break;
    }
    co_return std::nullopt;
}

} // namespace lectoria
