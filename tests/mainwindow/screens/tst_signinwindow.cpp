#include "AccountTestSupport.h"
#include "BrowserSignIn.h"
#include "RecordingURLOpener.h"
#include "TaskRunner.h"

#include "ReferenceService.h"
#include "account/AccountManager.h"
#include "mainwindow/screens/SignInView.h"

#include <QGuiApplication>
#include <QUrlQuery>
#include <QTest>

using namespace lectoria;

// The sign-in window on a real display, signing in through the reference service's own page: the
// browser is a recording opener whose page the test submits as a user would, and the page's
// redirect back to Lectoria is handed to the account as the application's URL handler does.
class SignInWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signsInThroughTheServicePageAndCloses();
};

void SignInWindowTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display");
}

void SignInWindowTest::signsInThroughTheServicePageAndCloses()
{
    reference::ReferenceService service({});
    QVERIFY(service.listen(0) != 0);
    test::ScopedKeychainItem item;
    test::RecordingURLOpener browser;
    AccountManager::Options options;
    options.signInPageURL = service.baseURL().resolved(QUrl(QStringLiteral("desktop")));
    options.tokenStore = item.store();
    AccountManager account(service.baseURL(), browser, options);
    test::run(account.restoreSession());
    QVERIFY(!account.isSignedIn());

    // Another window holds the focus: the sign-in window comes to the front when shown.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    auto* window = new SignInView(account);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SignInView> guard(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->size(), SignInView::kSize);
    QCOMPARE(window->windowTitle(), QStringLiteral("Sign In"));

    // Return in the welcome pane starts the browser sign-in.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE(browser.opened.size(), 1);
    QVERIFY(window->showsWaitingPane());
    const QUrl page = browser.opened.last();
    // The sign-in mode: no sign-up asked for.
    QVERIFY(!QUrlQuery(page).hasQueryItem(QStringLiteral("mode")));

    const QUrl callback = test::run(test::submitSignInPage(page, QStringLiteral("ada@example.org")));
    QCOMPARE(callback.scheme(), QStringLiteral("lectoria"));
    const QUrlQuery query(callback);
    QVERIFY(test::run(account.completeBrowserSignIn(
        query.queryItemValue(QStringLiteral("code")), query.queryItemValue(QStringLiteral("state")))));
    QVERIFY(account.isSignedIn());
    QCOMPARE(account.user()->email, QStringLiteral("ada@example.org"));
    // Signed in: the window closes itself.
    QTRY_VERIFY(!guard);
}

QTEST_MAIN(SignInWindowTest)
#include "tst_signinwindow.moc"
