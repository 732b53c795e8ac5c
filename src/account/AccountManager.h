#pragma once

#include "account/AccountUser.h"
#include "account/AuthAPIClient.h"
#include "account/AuthSession.h"
#include "account/BrowserSignInMode.h"
#include "account/BrowserSignInProof.h"
#include "account/KeychainTokenStore.h"
#include "account/ReferenceDate.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <optional>

namespace lectoria {

class URLOpener;

// The account model the interface observes: browser sign-in with PKCE, the restored session at
// launch, sign-out, and the message for a session the service ended. GUI thread only.
class AccountManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<lectoria::AccountUser> user READ user NOTIFY userChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool hasCheckedSession READ hasCheckedSession NOTIFY hasCheckedSessionChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool isAwaitingBrowserSignIn READ isAwaitingBrowserSignIn NOTIFY isAwaitingBrowserSignInChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)

public:
    struct Options {
        QUrl signInPageURL; // empty: the build setting
        QString webDomain; // empty: the build setting
        DateSource now = referenceDateNow;
        std::optional<KeychainTokenStore> tokenStore; // none: the application's keychain item
    };

    // Reads the stored tokens in the background; `urlOpener` must outlive the manager.
    AccountManager(const QUrl& baseURL, URLOpener& urlOpener, QObject* parent = nullptr);
    AccountManager(const QUrl& baseURL, URLOpener& urlOpener, Options options, QObject* parent = nullptr);
    ~AccountManager() override;

    const std::optional<AccountUser>& user() const { return m_user; }
    bool isSignedIn() const { return m_isSignedIn; }
    bool hasCheckedSession() const { return m_hasCheckedSession; }
    bool isWorking() const { return m_isWorking; }
    bool isAwaitingBrowserSignIn() const { return m_isAwaitingBrowserSignIn; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // The token owner; the application wraps it in the speech client's token provider.
    AuthSession* session() const { return m_session; }
    const AuthAPIClient& api() const { return m_api; }

    void beginBrowserSignIn(BrowserSignInMode mode);
    void openBrowserSignInPage();
    void reopenBrowserSignIn();
    void cancelBrowserSignIn();
    // The browser's return with an authorisation code; true when this callback signed the user in.
    QCoro::Task<bool> completeBrowserSignIn(QString code, std::optional<QString> state);
    QCoro::Task<void> restoreSession();
    void handleSessionInvalidated();
    QCoro::Task<void> signOut();

Q_SIGNALS:
    void userChanged();
    void isSignedInChanged();
    void hasCheckedSessionChanged();
    void isWorkingChanged();
    void isAwaitingBrowserSignInChanged();
    void lastErrorChanged();

private:
    struct BrowserSignIn {
        QString state;
        BrowserSignInProof proof;
        BrowserSignInMode mode;
        double expiresAt;
    };

    void setUser(std::optional<AccountUser> user);
    void setIsSignedIn(bool value);
    void setHasCheckedSession(bool value);
    void setIsWorking(bool value);
    void setIsAwaitingBrowserSignIn(bool value);
    void setLastError(std::optional<QString> message);
    void purgeServiceCookies();
    QCoro::Task<void> applySessionInvalidation();

    URLOpener& m_urlOpener;
    QUrl m_signInPageURL;
    QString m_webDomain;
    DateSource m_now;
    AuthAPIClient m_api;
    AuthSession* m_session;
    std::optional<BrowserSignIn> m_browserSignIn;

    std::optional<AccountUser> m_user;
    bool m_isSignedIn = false;
    bool m_hasCheckedSession = false;
    bool m_isWorking = false;
    bool m_isAwaitingBrowserSignIn = false;
    std::optional<QString> m_lastError;
};

} // namespace lectoria
