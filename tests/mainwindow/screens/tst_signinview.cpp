/*
 * Drives a sign-in window against a scripted HTTP server, with a recorder standing in for the
 * browser, and checks what the window shows as the account changes state. Each test builds its own
 * fixture, binds a view to the fixture's manager, then acts through the view's buttons and keys or
 * directly on the manager. The URL the recorder received last carries the state value a test must
 * hand back to finish a sign-in. Widgets are found by accessible name, font size or final
 * character, so changing those in the view breaks the lookups here.
 */
#include "AccountTestSupport.h"
#include "RecordingURLOpener.h"
#include "ScriptedHTTPServer.h"
#include "TaskRunner.h"

#include "account/AccountManager.h"
#include "mainwindow/screens/SignInView.h"
#include "ui/kit/InkButton.h"

#include <QAbstractButton>
#include <QLabel>
#include <QUrlQuery>
#include <QTest>

#include <memory>

using namespace lectoria;
using Server = test::ScriptedHTTPServer;

namespace {

// Seconds since the reference date, not Unix time; the token below adds referenceDateUnixOffset to
// convert it.
constexpr double start = 700000000;

// An account over a scripted service; the code exchange is held until released when asked.
struct AccountFixture {
    // The handler and the clock capture `this` and read the fields at each call, so a test can
    // change `now` or `holdExchange` after construction. The handler is set before the manager
    // exists, so no request can arrive without one.
    AccountFixture()
    {
        // Static, so the handler can use it without capturing it; the exchange and the "me"
        // request both answer with this same user.
        static const QByteArray user = R"({"id":"u1","email":"ada@example.org","name":"Ada","isVerified":true,)"
                                       R"("hasAppleId":false,"hasGoogleId":false})";
        server.setHandler([this](const Server::Request& request) {
            if (request.path == "/api/auth/desktop/exchange") {
                // The user is spliced in as a JSON object, the tokens as strings. The access token
                // is made for one hour past the starting clock.
                Server::Response answer = Server::Response::json(200,
                    R"({"user":)" + user + R"(,"accessToken":")"
                        + test::makeJWT(start + referenceDateUnixOffset + 3600).toUtf8()
                        + R"(","refreshToken":"refresh-1"})");
                // Read when the request arrives; a held answer waits until the test calls
                // `server.release()`.
                answer.hold = holdExchange;
                return answer;
            }
            if (request.path == "/api/auth/me")
                return Server::Response::json(200, user);
            // Other requests, whatever their path, succeed with an empty object.
            return Server::Response::json(200, "{}");
        });
        AccountManager::Options options;
        options.signInPageURL = QUrl(QStringLiteral("https://lectoria.example/desktop"));
        options.webDomain = QStringLiteral("lectoria.example");
        options.now = [this] { return now; };
        options.tokenStore = item.store();
        manager = std::make_unique<AccountManager>(server.baseURL(), opener, options);
    }

    // Takes the state from the newest URL, so it stays right after a second sign-in begins. At
    // least one page must have been opened, since `last()` needs a non-empty list.
    QString pendingState() const { return QUrlQuery(opener.opened.last()).queryItemValue(QStringLiteral("state")); }

    Server server;
    test::ScopedKeychainItem item;
    test::RecordingURLOpener opener;
    double now = start;
    bool holdExchange = false;
    // Declared last so that it is destroyed first, while the server, keychain item, opener and
    // clock it was given still exist.
    std::unique_ptr<AccountManager> manager;
};

// Searches the whole tree, hidden panes included, and returns the first match or null. Callers use
// the result directly, so the name they ask for must exist.
QAbstractButton* button(QWidget* root, const QString& name)
{
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>()) {
        if (candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

// The visible error text of the pane on show, if any.
std::optional<QString> shownError(QWidget* pane)
{
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        // `isVisibleTo` asks whether the label would show if the pane did, so a label hidden by
        // itself is skipped. The 12-pixel font is what tells the error line from the other labels.
        if (label->isVisibleTo(pane) && label->font().pixelSize() == 12 && !label->text().isEmpty())
            return label->text();
    }
    return std::nullopt;
}

// Recognises the status line by its final ellipsis, the single character and not three dots; both
// "Waiting for your browser…" and "Signing in…" end in it. Gives an empty string if no label
// matches.
QString statusText(SignInView& view)
{
    for (QLabel* label : view.waitingPane()->findChildren<QLabel*>()) {
        if (label->text().endsWith(u'…'))
            return label->text();
    }
    return {};
}

} // namespace

class SignInViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutAndTexts();
    void paneFollowsTheAccount();
    void returnStartsSignInOnlyInTheWelcomePane();
    void buttonsAreDisabledWhileWorking();
    void errorLineStaysAfterCancelAndClearsOnNewSignIn();
    void closesOnlyWhenSignedInTurnsTrue();
    void everyControlHasAnAccessibleName();
};

void SignInViewTest::layoutAndTexts()
{
    AccountFixture account;
    SignInView view(*account.manager, nullptr, QStringLiteral("lectoria.example"));
    view.show();
    QCOMPARE(view.size(), QSize(880, 580));
    QCOMPARE(view.windowTitle(), QStringLiteral("Sign In"));
    QVERIFY(!view.showsWaitingPane());
    QStringList texts;
    // Hidden labels are collected too, which is why the waiting pane's text can be checked while
    // the welcome pane is on show. A label's accessible name wins over its text.
    for (QLabel* label : view.findChildren<QLabel*>())
        texts.append(label->accessibleName().isEmpty() ? label->text() : label->accessibleName());
    QVERIFY(texts.contains(QStringLiteral("Welcome to Lectoria.")));
    QVERIFY(texts.contains(QStringLiteral("Listen to anything. Pick up right where you left off.")));
    QVERIFY(texts.contains(QStringLiteral("Sign in or create your account on lectoria.example with email, Google or "
                                          "Apple. Lectoria signs in automatically when you're done.")));
    QVERIFY(texts.contains(QStringLiteral("We opened lectoria.example. Sign in or create your account there, and "
                                          "Lectoria will sign in automatically.")));
    // The two large buttons span the 340-point pane.
    QCOMPARE(button(&view, QStringLiteral("Sign in"))->width(), 340);
    QCOMPARE(button(&view, QStringLiteral("Create an account"))->width(), 340);
}

void SignInViewTest::paneFollowsTheAccount()
{
    AccountFixture account;
    SignInView view(*account.manager);
    view.show();
    button(&view, QStringLiteral("Create an account"))->click();
    QVERIFY(view.showsWaitingPane());
    QCOMPARE(account.opener.opened.size(), 1);
    QVERIFY(account.opener.opened.last().toString().contains(QStringLiteral("mode=signup")));
    QCOMPARE(statusText(view), QStringLiteral("Waiting for your browser…"));

    // Reopening before expiry opens the same page again; after it, a fresh sign-in of the same mode.
    button(&view, QStringLiteral("Open browser again"))->click();
    QCOMPARE(account.opener.opened.size(), 2);
    QCOMPARE(account.opener.opened[1], account.opener.opened[0]);
    // Moves the clock 1801 seconds, one more than half an hour, past the start of the sign-in. The
    // pending one has then expired, so the third URL must differ from the first.
    account.now = start + 1801;
    button(&view, QStringLiteral("Open browser again"))->click();
    QCOMPARE(account.opener.opened.size(), 3);
    QVERIFY(account.opener.opened[2] != account.opener.opened[0]);
    // Only the mode is compared, because the URLs as a whole are expected to differ.
    QCOMPARE(QUrlQuery(account.opener.opened[2]).queryItemValue(QStringLiteral("mode")),
        QUrlQuery(account.opener.opened[0]).queryItemValue(QStringLiteral("mode")));

    button(&view, QStringLiteral("Cancel"))->click();
    QVERIFY(!view.showsWaitingPane());
    // Without a pending sign-in, reopening changes nothing.
    account.manager->reopenBrowserSignIn();
    QCOMPARE(account.opener.opened.size(), 3);
    QVERIFY(!view.showsWaitingPane());
}

void SignInViewTest::returnStartsSignInOnlyInTheWelcomePane()
{
    AccountFixture account;
    SignInView view(*account.manager);
    view.show();
    QTest::keyClick(&view, Qt::Key_Return);
    QVERIFY(view.showsWaitingPane());
    QCOMPARE(account.opener.opened.size(), 1);
    QVERIFY(!account.opener.opened[0].toString().contains(QStringLiteral("signup")));
    // The waiting pane is on show now, so neither Return nor the keypad's Enter may open a second
    // page.
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Enter);
    QCOMPARE(account.opener.opened.size(), 1);
}

void SignInViewTest::buttonsAreDisabledWhileWorking()
{
    AccountFixture account;
    account.holdExchange = true;
    SignInView view(*account.manager);
    view.show();
    button(&view, QStringLiteral("Sign in"))->click();
    // The task is kept rather than run to its end, so the test can look at the view while the
    // exchange is still held.
    auto exchange = account.manager->completeBrowserSignIn(QStringLiteral("code"), account.pendingState());
    QTRY_COMPARE(account.server.heldCount(), 1);
    QVERIFY(account.manager->isWorking());
    QCOMPARE(statusText(view), QStringLiteral("Signing in…"));
    QVERIFY(!button(&view, QStringLiteral("Open browser again"))->isEnabled());
    QVERIFY(!button(&view, QStringLiteral("Cancel"))->isEnabled());
    // Only now can the exchange finish; `run` then waits for the task, after which Cancel works
    // again.
    account.server.release();
    QVERIFY(test::run(std::move(exchange)));
    QVERIFY(button(&view, QStringLiteral("Cancel"))->isEnabled());
}

void SignInViewTest::errorLineStaysAfterCancelAndClearsOnNewSignIn()
{
    AccountFixture account;
    SignInView view(*account.manager);
    view.show();
    QVERIFY(!shownError(view.welcomePane()));
    button(&view, QStringLiteral("Sign in"))->click();
    // A state that does not match the pending one makes the sign-in fail, but the waiting pane
    // stays, with the error in it.
    QVERIFY(!test::run(account.manager->completeBrowserSignIn(QStringLiteral("code"), QStringLiteral("wrong"))));
    const QString expired = QStringLiteral("That sign-in link has expired. Choose Sign in to try again.");
    QVERIFY(view.showsWaitingPane());
    QCOMPARE(shownError(view.waitingPane()), expired);

    button(&view, QStringLiteral("Cancel"))->click();
    QVERIFY(!view.showsWaitingPane());
    QCOMPARE(shownError(view.welcomePane()), expired);
    // The error line must not make the window grow.
    QCOMPARE(view.size(), QSize(880, 580));

    button(&view, QStringLiteral("Sign in"))->click();
    QVERIFY(!shownError(view.waitingPane()));
}

void SignInViewTest::closesOnlyWhenSignedInTurnsTrue()
{
    AccountFixture account;
    // Signed in before the window opens: it stays open.
    auto* manager = account.manager.get();
    // Signs in through the manager alone, before a view exists, so the view never sees the change
    // to signed in.
    manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    QVERIFY(test::run(manager->completeBrowserSignIn(QStringLiteral("code"), account.pendingState())));
    QVERIFY(manager->isSignedIn());

    auto* view = new SignInView(*manager);
    // The test reads `isVisible()` after the window has closed and deletes the view itself, so
    // closing must not delete it.
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->show();
    // Lets queued events run, so a close that was merely posted would be noticed by the next
    // check.
    QCoreApplication::processEvents();
    QVERIFY(view->isVisible());

    // Signing out does not close it; the next sign-in does.
    test::run(manager->signOut());
    QCoreApplication::processEvents();
    QVERIFY(view->isVisible());
    // A new sign-in opens a new page, and `pendingState()` then reads the state from that one.
    manager->beginBrowserSignIn(BrowserSignInMode::signIn);
    QVERIFY(test::run(manager->completeBrowserSignIn(QStringLiteral("code"), account.pendingState())));
    QTRY_VERIFY(!view->isVisible());
    delete view;
}

void SignInViewTest::everyControlHasAnAccessibleName()
{
    AccountFixture account;
    SignInView view(*account.manager);
    view.show();
    // Covers the buttons of both panes, shown or not; on failure the button's text says which one
    // lacks a name.
    for (QAbstractButton* control : view.findChildren<QAbstractButton*>())
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->text()));
}

QTEST_MAIN(SignInViewTest)
#include "tst_signinview.moc"
