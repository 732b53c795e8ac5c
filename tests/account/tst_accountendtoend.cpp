/*
 * Runs one account through its whole life against a ReferenceService on a local port and the real
 * keyring: browser sign-in, speech synthesis, a relaunch and sign-out. Two managers run one after
 * the other and share the keyring item, so the second can only be signed in through what the first
 * stored there. The service, the item and the opener are declared first because both managers
 * depend on them.
 */
#include "AccountTestSupport.h"
#include "BrowserSignIn.h"
#include "RecordingURLOpener.h"
#include "TaskRunner.h"

#include "ReferenceService.h"
#include "account/AccountManager.h"
#include "account/SessionAuthTokenProvider.h"
#include "base/network/SharedAPISession.h"
#include "speech/SpeechDocument.h"
#include "speech/SpeechService.h"
#include "speech/SpeechServiceError.h"

#include <QUrlQuery>
#include <QUuid>
#include <QTest>

using namespace lectoria;

class AccountEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void browserSignInThenSpeechThenRelaunch();
};

void AccountEndToEndTest::browserSignInThenSpeechThenRelaunch()
{
    reference::ReferenceService service({});
    // Port 0 lets the system choose; a result of 0 means that listening failed. The base URL is
    // read only after this.
    QVERIFY(service.listen(0) != 0);
    test::ScopedKeychainItem item;
    test::RecordingURLOpener opener;
    AccountManager::Options options;
    options.signInPageURL = service.baseURL().resolved(QUrl(QStringLiteral("desktop")));
    options.tokenStore = item.store();

    {
        // This manager ends with the block, so its session in memory is gone before the relaunch
        // below.
        AccountManager manager(service.baseURL(), opener, options);
        test::run(manager.restoreSession());
        QVERIFY(!manager.isSignedIn());
        manager.beginBrowserSignIn(BrowserSignInMode::signIn);

        // Plays the browser's part: it takes the page the manager opened and yields the callback
        // URL, whose code and state go back to the manager.
        const QUrl callback
            = test::run(test::submitSignInPage(opener.opened.last(), QStringLiteral("ada@example.org")));
        QCOMPARE(callback.scheme(), QStringLiteral("lectoria"));
        const QUrlQuery query(callback);
        QVERIFY(test::run(manager.completeBrowserSignIn(
            query.queryItemValue(QStringLiteral("code")), query.queryItemValue(QStringLiteral("state")))));
        QCOMPARE(manager.user()->email, QStringLiteral("ada@example.org"));

        auto provider = std::make_shared<SessionAuthTokenProvider>(manager.session());
        // The provider is built on the manager's session, so speech uses the sign-in just made.
        SpeechService speech(SpeechService::chunkEndpoint(service.baseURL()), sharedAPISession(), provider);
        const auto document = SpeechDocument::build(
            QUuid::createUuid(), QStringLiteral("Hello from the account."), QStringLiteral("af_bella"));
        const auto synthesis = test::run(speech.synthesize(document->chunks.front(), document));
        QVERIFY(!synthesis.mp3Data.isEmpty());
        QVERIFY(!synthesis.words.empty());
    }

    // A relaunch finds the tokens in the keyring and the user behind them.
    AccountManager relaunched(service.baseURL(), opener, options);
    test::run(relaunched.restoreSession());
    QVERIFY(relaunched.isSignedIn());
    QCOMPARE(relaunched.user()->email, QStringLiteral("ada@example.org"));

    test::run(relaunched.signOut());
    QCOMPARE(item.store().load(), std::nullopt);
    // Signing out has to empty the session as well as the keyring: a provider built on it must
    // report signInRequired.
    auto provider = std::make_shared<SessionAuthTokenProvider>(relaunched.session());
    QCOMPARE(test::errorOf<SpeechServiceError>(provider->accessToken()), SpeechServiceError::signInRequired());
}

QTEST_GUILESS_MAIN(AccountEndToEndTest)
#include "tst_accountendtoend.moc"
