#include "LectoriaSession.h"
#include "SinkListener.h"
#include "UserInput.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString address = QStringLiteral("ada@example.org");

// Whether the settings screen's account row shows the address.
bool settingsShowAccount(AppUnderTest& app)
{
    return app.activate(byName(QStringLiteral("Settings"), QStringLiteral("push button")))
        && app.waitForText(byName(QStringLiteral("Signed in as"), QStringLiteral("label")),
            [](const QString& text) { return text == address; });
}

} // namespace

// A new user's first start: the sign-in offer, the sign-in through the service's page in the browser
// with the way back through a second start, the account in the settings, and the session kept for
// the next start.
class FirstStartTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signsInThroughTheBrowser();
    void accountIsShownAndKeptForTheNextStart();
    void signInOutlivesARestartOfTheService();
    void nothingToReadUnderTheSignInCard();
};

void FirstStartTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void FirstStartTest::signsInThroughTheBrowser()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    // Nobody is signed in: the sign-in window is offered.
    QVERIFY(session.app().waitFor(inside(QStringLiteral("Sign In"), byName(QStringLiteral("Welcome to Lectoria.")))));
    QVERIFY(session.signInFromSignInWindow(address));
}

void FirstStartTest::accountIsShownAndKeptForTheNextStart()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    AppUnderTest& app = session.app();
    QVERIFY(app.find(byName(QStringLiteral("Sign in to start listening"))));
    QVERIFY(session.signInFromSignInWindow(address));
    QVERIFY(app.waitForNo(byName(QStringLiteral("Sign in to start listening"))));
    QVERIFY(settingsShowAccount(app));

    // The session outlives the process: the same account at the next start, and no offer.
    QVERIFY(app.terminate());
    QVERIFY(session.start());
    QVERIFY(settingsShowAccount(session.app()));
    QVERIFY(!session.app().find(byName(QStringLiteral("Welcome to Lectoria."))));
    QVERIFY(!session.app().find(byName(QStringLiteral("Sign in to start listening"))));
}

// Quitting and starting again with the service restarted in between, as the run command does: still
// signed in, and text never spoken before is read aloud.
void FirstStartTest::signInOutlivesARestartOfTheService()
{
    QTemporaryDir serviceData;
    reference::ServiceOptions options;
    options.stateFile = serviceData.filePath(QStringLiteral("lectoria-reference-service/state.json"));
    LectoriaSession session(options);
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.signInFromSignInWindow(address));
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+q")));
    QVERIFY(session.app().waitForExit());

    QVERIFY(session.restartService());
    QVERIFY(session.start());
    AppUnderTest& app = session.app();
    QVERIFY(session.waitForMainWindow());
    QVERIFY(!app.find(byName(QStringLiteral("Sign in to start listening"))));
    SinkListener listener;
    QVERIFY(listener.start());
    QVERIFY(app.activate(byName(QStringLiteral("Add to library"), QStringLiteral("push button"))));
    QVERIFY(app.activateWindow());
    QVERIFY(app.click(byName(QStringLiteral("Paste text"), QStringLiteral("text"))));
    QVERIFY(userinput::typeText(QStringLiteral("A sentence nobody has asked the service to speak before.")));
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+Return")));
    QVERIFY(app.activate(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
    QTRY_VERIFY_WITH_TIMEOUT(listener.loudSeconds() > 0.5, appWaitMs);
    QVERIFY(!app.find(byName(QStringLiteral("Your session expired. Please sign in again."))));
}

// Signed out, the window shows the sign-in card at the top: the prompt beneath it, and the error a
// file that cannot be opened brings, are read below its bottom edge.
void FirstStartTest::nothingToReadUnderTheSignInCard()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    AppUnderTest& app = session.app();
    AccessibilityClient& accessibility = app.accessibility();
    auto placeOf = [&](const AccessibleQuery& query) -> std::optional<QRect> {
        const std::optional<AccessibleObject> object = app.waitFor(query);
        return object ? accessibility.extents(*object) : std::nullopt;
    };
    const auto title = placeOf(byName(QStringLiteral("Sign in to start listening"), QStringLiteral("label")));
    const auto explanation = placeOf(nameContaining(QStringLiteral("once you"), QStringLiteral("label")));
    const auto button = placeOf(byName(QStringLiteral("Sign in"), QStringLiteral("push button")));
    QVERIFY(title && explanation && button);
    // The card's foot: its padding below the lowest of what it holds.
    const int cardBottom = std::max(explanation->bottom(), button->bottom()) + 14;
    const auto prompt
        = placeOf(nameContaining(QStringLiteral("Pick a reading from your library"), QStringLiteral("label")));
    QVERIFY(prompt);
    QVERIFY2(
        prompt->top() > cardBottom, qPrintable(QStringLiteral("%1 against %2").arg(prompt->top()).arg(cardBottom)));

    // A file that is not what its name says, dropped on the window: the strip with the failure.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString broken = folder.filePath(QStringLiteral("Minutes.pdf"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.7\nnot a document at all\n");
    }
    // The sign-in window offered at the start is closed first: it lies over the main window.
    QVERIFY(app.waitFor(inside(QStringLiteral("Sign In"), byName(QStringLiteral("Welcome to Lectoria.")))));
    QVERIFY(userinput::pressKeys(QStringLiteral("alt+F4")));
    QVERIFY(app.waitForNo(byName(QStringLiteral("Welcome to Lectoria."))));
    const auto area = app.centreOf(byName(QStringLiteral("Reading area")));
    QVERIFY(area);
    FileDrag drag({ broken });
    QVERIFY(drag.dropAt(*area));
    const auto message = placeOf(nameContaining(QStringLiteral("could not be opened"), QStringLiteral("label")));
    QVERIFY(message);
    QVERIFY2(
        message->top() > cardBottom, qPrintable(QStringLiteral("%1 against %2").arg(message->top()).arg(cardBottom)));
    // The prompt moved down with the strip, still clear of it.
    const auto promptNow
        = placeOf(nameContaining(QStringLiteral("Pick a reading from your library"), QStringLiteral("label")));
    QVERIFY(promptNow && promptNow->top() > message->bottom());
}

QTEST_MAIN(FirstStartTest)
#include "tst_app_firststart.moc"
