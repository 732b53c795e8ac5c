/*
 * Signs a user in through the browser, restores a stored session at launch and signs out,
 * publishing each change through setters that emit signals. A sign-in makes a random state and
 * verifier, opens the web page with them in the query (the verifier only as a challenge), and ends
 * when the callback returns the same state with a code to exchange for tokens. The session object
 * owns the tokens; the fields here mirror them for the views. The coroutines test a guarded
 * pointer after each wait, because the manager may be destroyed meanwhile. restoreSession()
 * installs the handler that reports an ended session, so it has to run first.
 */
#include "account/AccountManager.h"

#include "base/async/Coroutines.h"
#include "base/network/SharedAPISession.h"
#include "platform/desktop/URLOpener.h"

#include "BuildConfig.h"

#include <QAbstractNetworkCache>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>

namespace lectoria {

namespace {

// In seconds, on the clock given by m_now.
constexpr double signInLifetime = 1800;
// The earlier limit wins: a sign-in completed 100 seconds after it began is kept until second 700,
// one completed at 1,500 only until 1,800.
constexpr double lifetimeAfterSuccess = 600;

const QString expiredLinkMessage = QStringLiteral("That sign-in link has expired. Choose Sign in to try again.");
const QString sessionExpiredMessage = QStringLiteral("Your session expired. Please sign in again.");
const QString fallbackMessage = QStringLiteral("Something went wrong. Please try again.");

} // namespace

AccountManager::AccountManager(const QUrl& baseURL, URLOpener& urlOpener, QObject* parent)
    : AccountManager(baseURL, urlOpener, Options {}, parent)
{
}

AccountManager::AccountManager(const QUrl& baseURL, URLOpener& urlOpener, Options options, QObject* parent)
    : QObject(parent)
    , m_urlOpener(urlOpener)
    , m_signInPageURL(
          options.signInPageURL.isEmpty() ? QUrl(QString::fromUtf8(BuildConfig::signInURL)) : options.signInPageURL)
    , m_webDomain(options.webDomain.isEmpty() ? QString::fromUtf8(BuildConfig::webDomain) : options.webDomain)
    , m_now(options.now)
    , m_api(baseURL, &sharedAPISession(), options.now)
{
    // Options left empty fall back to the build settings; a given store replaces the application's
    // keychain item.
    KeychainTokenStore store = options.tokenStore.value_or(
        KeychainTokenStore(QString::fromUtf8(BuildConfig::appID), QStringLiteral("auth.session")));
    m_session = new AuthSession(std::move(store), m_api, m_now, this);
}

AccountManager::~AccountManager() = default;

// Replaces any attempt still pending, so a callback from the earlier page no longer matches and is
// refused. The attempt is stored before the page opens, because openBrowserSignInPage() builds the
// address from it.
void AccountManager::beginBrowserSignIn(BrowserSignInMode mode)
{
    QString state = makeRandomToken();
    QString verifier = makeRandomToken();
    m_browserSignIn = BrowserSignIn { std::move(state), { std::move(verifier) }, mode, m_now() + signInLifetime };
    setLastError(std::nullopt);
    setIsAwaitingBrowserSignIn(true);
    openBrowserSignInPage();
}

void AccountManager::openBrowserSignInPage()
{
    if (!m_browserSignIn)
        return;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), m_browserSignIn->state);
    // Only the challenge goes into the address. The verifier stays here until the exchange, where
    // it proves that the code is redeemed by the same application that asked for it.
    query.addQueryItem(QStringLiteral("code_challenge"), pkceCodeChallenge(m_browserSignIn->proof.verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    if (m_browserSignIn->mode == BrowserSignInMode::createAccount)
        query.addQueryItem(QStringLiteral("mode"), QStringLiteral("signup"));
    QUrl url = m_signInPageURL;
    // Replaces any query the page address already has.
    url.setQuery(query);
    m_urlOpener.open(url);
}

// An attempt still valid opens with its old state, so a page already open in the browser can
// finish too. One started at second 1,000 is reused until 2,799; from 2,800 on a new one begins
// with the same mode.
void AccountManager::reopenBrowserSignIn()
{
    if (!m_browserSignIn)
        return;
    if (m_now() < m_browserSignIn->expiresAt)
        openBrowserSignInPage();
    else
        beginBrowserSignIn(m_browserSignIn->mode);
}

// Forgetting the state makes a later callback count as expired. An exchange already running is not
// stopped, so completeBrowserSignIn() checks again that the attempt exists before it shortens its
// lifetime.
void AccountManager::cancelBrowserSignIn()
{
    m_browserSignIn.reset();
    setIsAwaitingBrowserSignIn(false);
}

QCoro::Task<bool> AccountManager::completeBrowserSignIn(QString code, std::optional<QString> state)
{
    QPointer<AccountManager> self(this);
    // The same callback delivered again while its exchange runs: one exchange at a time.
    if (m_isWorking)
        co_return false;
    // The state ties the callback to the attempt begun here; a missing, different or expired one
    // is refused before any request is sent.
    const bool accepted
        = m_browserSignIn && state && *state == m_browserSignIn->state && m_now() < m_browserSignIn->expiresAt;
    if (!accepted) {
        // A stray callback shows no error to a user who is already signed in.
        if (!m_isSignedIn)
            setLastError(expiredLinkMessage);
        co_return false;
    }
    // Set before the first wait, so that a second callback arriving during the exchange is turned
    // away above.
    setIsWorking(true);
    setLastError(std::nullopt);

    std::optional<std::pair<AccountUser, TokenSet>> exchanged;
    // Errors are kept as text and published after the try block, once it is known that the manager
    // still exists.
    std::optional<QString> failure;
    try {
        exchanged = co_await m_api.exchangeCode(code, m_browserSignIn->proof.verifier);
    } catch (const AppError& error) {
        failure = error.userFacingDescription().value_or(error.localizedDescription());
    } catch (...) {
        failure = fallbackMessage;
    }
    if (!self)
        co_return false;
    // The attempt is kept on failure, so the same page or callback can be tried again until it
    // expires.
    if (failure) {
        setLastError(failure);
        setIsWorking(false);
        co_return false;
    }

    // The old session must end before the new tokens are stored; afterwards, signOut() would end
    // the new one.
    if (m_isSignedIn) {
        co_await signOut();
        if (!self)
            co_return false;
    }
    // Tokens come first, then the user, then the flag: a view that reacts to isSignedIn finds the
    // other two in place.
    co_await m_session->storeTokens(exchanged->second);
    if (!self)
        co_return false;
    setUser(exchanged->first);
    setIsSignedIn(true);
    setIsAwaitingBrowserSignIn(false);
    // The previous session may have been reported expired while this one was being set up.
    if (m_lastError)
        setLastError(std::nullopt);
    // Kept for a while so that a repeated callback still finds it, but not for the full half hour.
    if (m_browserSignIn)
        m_browserSignIn->expiresAt = std::min(m_browserSignIn->expiresAt, m_now() + lifetimeAfterSuccess);
    setIsWorking(false);
    co_return true;
}

void AccountManager::purgeServiceCookies()
{
    // The shared session keeps neither cookies nor a cache; this only clears whatever might be there.
    QNetworkAccessManager& session = sharedAPISession();
    if (QNetworkCookieJar* jar = session.cookieJar()) {
        const QUrl site(QStringLiteral("https://") + m_webDomain + u'/');
        // cookiesForUrl() returns its own list, so deleting from the jar does not disturb the
        // loop.
        for (const QNetworkCookie& cookie : jar->cookiesForUrl(site)) {
            if (cookie.domain().endsWith(m_webDomain))
                jar->deleteCookie(cookie);
        }
    }
    if (QAbstractNetworkCache* cache = session.cache())
        cache->clear();
}

QCoro::Task<void> AccountManager::restoreSession()
{
    QPointer<AccountManager> self(this);
    purgeServiceCookies();
    // Installed before the first wait, so that a refresh rejected further down is already
    // reported. The queued call lets the session finish its own work before the manager reacts.
    m_session->setOnInvalidate([self] {
        if (AccountManager* manager = self.data()) {
            QMetaObject::invokeMethod(
                manager,
                [self] {
                    if (self)
                        detach(self->applySessionInvalidation(), self);
                },
                Qt::QueuedConnection);
        }
    });

    const bool signedIn = co_await m_session->hasTokens();
    if (!self)
        co_return;
    // Published from the stored tokens alone, before any request, so the views need not wait for
    // the network. The checked flag follows, when the answer is already set.
    setIsSignedIn(signedIn);
    setHasCheckedSession(true);
    if (!signedIn)
        co_return;
    try {
        const QString token = co_await m_session->validAccessToken();
        if (!self)
            co_return;
        AccountUser user = co_await m_api.fetchCurrentUser(token);
        if (!self)
            co_return;
        setUser(std::move(user));
    } catch (...) {
        // Offline at launch or a refresh that failed: stay signed in without a user. A rejected
        // refresh has already ended the session through the handler.
    }
}

QCoro::Task<void> AccountManager::applySessionInvalidation()
{
    QPointer<AccountManager> self(this);
    // A sign-in may have completed between the rejected refresh and this turn of the event loop;
    // the new session is not the one that expired.
    const bool holdsTokens = co_await m_session->hasTokens();
    if (self && !holdsTokens)
        handleSessionInvalidated();
}

// Changes only what the views see and leaves the tokens alone; applySessionInvalidation() calls it
// once they are gone.
void AccountManager::handleSessionInvalidated()
{
    setUser(std::nullopt);
    setIsSignedIn(false);
    setLastError(sessionExpiredMessage);
}

// Ends the session on the service if possible and then locally. Failing to get an access token
// skips the logout request but still clears the tokens.
QCoro::Task<void> AccountManager::signOut()
{
    QPointer<AccountManager> self(this);
    co_await m_session->ready();
    if (!self)
        co_return;
    // A sign-in completed while the logout request is under way is not the session to end.
    const quint64 signIn = m_session->currentSignIn();
    std::optional<QString> token;
    try {
        token = co_await m_session->validAccessToken();
    } catch (...) {
    }
    if (!self)
        co_return;
    // Read after validAccessToken(), so that tokens renewed by that call are the ones sent.
    const std::optional<TokenSet> tokens = co_await m_session->tokens();
    if (!self)
        co_return;
    // The sign-in number is compared again because another sign-in may have replaced the tokens
    // during the waits.
    if (token && tokens && m_session->currentSignIn() == signIn) {
        co_await m_api.logout(tokens->refreshToken, *token);
        if (!self)
            co_return;
    }
    // Clears only the sign-in noted above. If a newer one has taken its place, the published user
    // and flag belong to that one and stay.
    const bool ended = co_await m_session->clearTokensOf(signIn);
    if (!self || !ended)
        co_return;
    setUser(std::nullopt);
    setIsSignedIn(false);
}

// Published values notify on every assignment, like the views expect of them.
void AccountManager::setUser(std::optional<AccountUser> user)
{
    m_user = std::move(user);
    Q_EMIT userChanged();
}

void AccountManager::setIsSignedIn(bool value)
{
    m_isSignedIn = value;
    Q_EMIT isSignedInChanged();
}

void AccountManager::setHasCheckedSession(bool value)
{
    m_hasCheckedSession = value;
    Q_EMIT hasCheckedSessionChanged();
}

void AccountManager::setIsWorking(bool value)
{
    m_isWorking = value;
    Q_EMIT isWorkingChanged();
}

void AccountManager::setIsAwaitingBrowserSignIn(bool value)
{
    m_isAwaitingBrowserSignIn = value;
    Q_EMIT isAwaitingBrowserSignInChanged();
}

void AccountManager::setLastError(std::optional<QString> message)
{
    m_lastError = std::move(message);
    Q_EMIT lastErrorChanged();
}

} // namespace lectoria
