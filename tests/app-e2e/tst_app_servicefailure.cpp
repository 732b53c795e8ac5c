#include "LectoriaSession.h"
#include "ReadSelectedTextEntry.h"
#include "ReadingWatch.h"
#include "SinkListener.h"
#include "SoundServer.h"
#include "StoredLibrary.h"

#include <QTest>

using namespace lectoria::test;

namespace {

const QString address = QStringLiteral("hedy@example.org");
const QString firstText
    = QStringLiteral("The orchard kept its apples in long wooden crates under the stairs all winter.");
const QString secondText = QStringLiteral("A small brass key hung on a nail beside the kitchen door.");
const QString soundFailure = QStringLiteral("No sound output is available. (no sound server)");
const QString serviceFailure
    = QStringLiteral("Lectoria\u2019s audio service is temporarily unavailable. Please try again.");

const AccessibleQuery playButton = byName(QStringLiteral("Play"), QStringLiteral("push button"));
const AccessibleQuery pauseButton = byName(QStringLiteral("Pause"), QStringLiteral("push button"));

} // namespace

// When the service fails the user is told so, and when it has ended the session the user is asked to
// sign in again; either way the readings and the place reached stay, and listening goes on once the
// service answers again.
class ServiceFailureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void failuresAreShownAndNothingIsLost();
    void soundOutputFailureGoesOnceSoundIsBack();
};

void ServiceFailureTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void ServiceFailureTest::failuresAreShownAndNothingIsLost()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    AppUnderTest& app = session.app();
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.signInFromSignInWindow(address));
    SinkListener listener;
    QVERIFY(listener.start());

    // A reading from another application, opened in the main window's player.
    QCOMPARE(readWithLectoria(session.home(), firstText), 0);
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 1; }));

    // The service fails the request for its speech: the error strip says so and nothing plays.
    session.service().planFaults(*lectoria::reference::FaultPlan::parse(QStringLiteral("500")));
    QVERIFY(app.activate(playButton));
    QVERIFY(app.waitFor(byName(serviceFailure, QStringLiteral("label"))));
    QVERIFY(app.waitFor(playButton));
    QCOMPARE(listener.loudSamples(), 0);

    // Dismissed, the strip goes; played again, the reading is heard.
    QVERIFY(app.activate(byName(QStringLiteral("Dismiss"), QStringLiteral("push button"))));
    QVERIFY(app.waitForNo(byName(serviceFailure, QStringLiteral("label"))));
    QVERIFY(app.activate(playButton));
    QVERIFY(soundIsHeard(listener));
    QVERIFY(app.activate(pauseButton));
    QVERIFY(app.waitFor(playButton));

    // The service ends the session, so the refresh fails too: the user is asked to sign in again.
    session.service().endAllSessions();
    QCOMPARE(readWithLectoria(session.home(), secondText), 0);
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 2; }));
    QVERIFY(app.activate(playButton));
    QVERIFY(app.waitFor(
        inside(QStringLiteral("Sign In"), byName(QStringLiteral("Sign in"), QStringLiteral("push button")))));
    QVERIFY(app.waitFor(playButton));

    // Nothing is lost: both readings with their texts.
    const QJsonArray readings = storedReadings(session.home());
    QCOMPARE(readings.size(), 2);
    QCOMPARE(storedlibrary::text(session.home(), readings.at(0).toObject()), secondText);
    QCOMPARE(storedlibrary::text(session.home(), readings.at(1).toObject()), firstText);

    // Signed in again, the same reading plays.
    QVERIFY(session.signInFromSignInWindow(address));
    QVERIFY(app.activate(playButton));
    QVERIFY(soundIsHeard(listener));
}

// Play pressed while the sound server is away: the strip says so. Once the server is back, play is
// pressed again and the reading is heard: the strip no longer says it.
void ServiceFailureTest::soundOutputFailureGoesOnceSoundIsBack()
{
    SoundServer server;
    if (!server.isAvailable())
        QSKIP("needs the test session's sound server script");
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    AppUnderTest& app = session.app();
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.signInFromSignInWindow(address));
    QCOMPARE(readWithLectoria(session.home(), firstText), 0);
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 1; }));

    QVERIFY(server.stop());
    QVERIFY(app.activate(playButton));
    QVERIFY(app.waitFor(byName(soundFailure, QStringLiteral("label"))));
    QVERIFY(app.waitFor(playButton));

    QVERIFY(server.start());
    SinkListener listener;
    QVERIFY(listener.start());
    QVERIFY(app.activate(playButton));
    QVERIFY(soundIsHeard(listener));
    QVERIFY2(app.waitForNo(byName(soundFailure, QStringLiteral("label")), 5000), qPrintable(app.dump()));
}

QTEST_MAIN(ServiceFailureTest)
#include "tst_app_servicefailure.moc"
