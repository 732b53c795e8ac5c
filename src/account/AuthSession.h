#pragma once

#include "account/AuthAPIClient.h"
#include "account/KeychainTokenStore.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"
#include "base/AppError.h"
#include "base/async/SharedResult.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>

#include <functional>
#include <optional>

namespace lectoria {

// The one owner of the signed-in user's tokens, on the GUI thread. It keeps them in the keychain,
// hands out access tokens valid for at least another 30 s, and runs at most one refresh request at
// a time. Every operation first waits for the stored tokens to be read, which starts at creation.
class AuthSession : public QObject {
    Q_OBJECT
public:
    // Why no access token could be had. Carries no user-facing text.
    class TokenUnavailable : public AppError {
    public:
        enum class Kind { signedOut, refreshFailed };
        explicit TokenUnavailable(Kind kind);
        Kind kind() const { return m_kind; }
        bool operator==(const TokenUnavailable& other) const { return m_kind == other.m_kind; }
        static inline const QString domainName = QStringLiteral("AuthSession.TokenUnavailable");

    private:
        Kind m_kind;
    };

    AuthSession(const QString& service, const QString& account, AuthAPIClient api, QObject* parent = nullptr);
    AuthSession(KeychainTokenStore store, AuthAPIClient api, DateSource now, QObject* parent = nullptr);
    ~AuthSession() override;

    // Completes once the stored token set has been read. Every operation started before the session
    // is destroyed ends then with a CancellationError instead of touching the session.
    QCoro::Task<void> ready() const;
    QCoro::Task<bool> hasTokens();
    QCoro::Task<std::optional<TokenSet>> tokens();

    // Called once per refresh that the service rejects; must return quickly.
    void setOnInvalidate(std::function<void()> handler);
    // Holds `tokens` and saves them (a failed save leaves them in memory only).
    QCoro::Task<void> storeTokens(TokenSet tokens);
    // Drops the tokens and deletes the keychain item.
    QCoro::Task<void> clearTokens();
    // The sign-in whose token set is held: kept by a refresh, changed whenever a set is stored or
    // dropped. Meaningful once `ready()` has completed.
    quint64 currentSignIn() const { return m_signIn; }
    // Clears the tokens only while they are still those of `signIn`. False when another sign-in's set
    // is held, which stays with its keychain item.
    QCoro::Task<bool> clearTokensOf(quint64 signIn);

    // An access token valid for at least 30 more seconds, refreshing first when needed. Throws
    // TokenUnavailable.
    QCoro::Task<QString> validAccessToken();
    // The access token of a freshly refreshed set. Throws TokenUnavailable.
    QCoro::Task<QString> forceRefresh();

private:
    struct RefreshOutcome {
        enum class Kind { refreshed, rejected, unavailable };
        Kind kind = Kind::unavailable;
        std::optional<TokenSet> tokens;
    };
    struct Flight {
        SharedResult<RefreshOutcome> outcome;
        quint64 startGeneration = 0;
    };

    static QCoro::Task<void> runRefresh(AuthAPIClient api, QString refreshToken, SharedResult<RefreshOutcome> outcome);
    QCoro::Task<void> loadStoredTokens();
    // `m_loaded`, for operations that go on to use the session: throws CancellationError when it
    // was destroyed while they waited, since its waiters resume on a later turn of the event loop.
    QCoro::Task<void> whenLoaded();
    QCoro::Task<std::optional<TokenSet>> performRefresh();
    QFuture<void> saveInBackground(const TokenSet& tokens) const;
    QFuture<void> removeInBackground() const;
    // Replaces the token set; a refresh started from the previous one can no longer apply its outcome.
    // A refreshed set continues its sign-in; any other replacement begins a new one.
    void replaceTokens(std::optional<TokenSet> tokens, bool refreshed = false);

    KeychainTokenStore m_store;
    AuthAPIClient m_api;
    DateSource m_now;
    std::optional<TokenSet> m_tokens;
    quint64 m_generation = 0;
    quint64 m_signIn = 0;
    std::optional<Flight> m_flight;
    std::function<void()> m_onInvalidate;
    SharedResult<void> m_loaded;
};

} // namespace lectoria
