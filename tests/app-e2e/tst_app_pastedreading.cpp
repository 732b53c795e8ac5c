#include "LectoriaSession.h"
#include "ReadingWatch.h"
#include "SinkListener.h"
#include "UserInput.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString paragraph = QStringLiteral(
    "The lighthouse keeper climbed the narrow stairs every evening at dusk, carrying a lamp, a notebook "
    "and a flask of tea, and stopping at each small window to look out at the grey sea below.");

} // namespace

// Text pasted on the add screen becomes the newest reading and is read aloud with the spoken word lit
// as it goes; Space pauses; after quitting and starting again the reading is open where listening
// stopped and goes on from there.
class PastedReadingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsAPastedParagraphAndResumesAfterARestart();
};

void PastedReadingTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void PastedReadingTest::readsAPastedParagraphAndResumesAfterARestart()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.signInFromSignInWindow(QStringLiteral("ada@example.org")));
    AppUnderTest& app = session.app();
    SinkListener listener;
    QVERIFY(listener.start());

    QVERIFY(app.activate(byName(QStringLiteral("Add to library"), QStringLiteral("push button"))));
    QVERIFY(app.activateWindow());
    QVERIFY(app.click(byName(QStringLiteral("Paste text"), QStringLiteral("text"))));
    QVERIFY(userinput::typeText(paragraph));
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+Return")));

    // First in the library, open in the player.
    const auto list = app.waitFor(byName(QString(), QStringLiteral("list")));
    QVERIFY(list);
    QVERIFY(waitUntil([&] {
        const auto rows = app.accessibility().children(*list);
        return !rows.isEmpty() && app.accessibility().name(rows.constFirst()) == QLatin1String("Pasted Text");
    }));
    QVERIFY(app.waitFor(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
    QCOMPARE(storedReadings(session.home()).size(), 1);

    // Space plays: sound on the sink, the spoken word lit word after word.
    SpokenWordWatch spoken(app);
    QVERIFY(spoken.locate());
    QVERIFY(userinput::pressKeys(QStringLiteral("space")));
    QVERIFY(app.waitFor(byName(QStringLiteral("Pause"), QStringLiteral("push button"))));
    QTRY_VERIFY_WITH_TIMEOUT(listener.loudSeconds() > 0.5, appWaitMs);
    QVERIFY(spoken.waitForWords(4));

    // Space pauses: quiet, and the word stays lit.
    QVERIFY(userinput::pressKeys(QStringLiteral("space")));
    QVERIFY(app.waitFor(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
    QVERIFY(staysQuiet(listener));
    const auto pausedAt = spoken.now();
    QVERIFY(pausedAt);
    const auto pausedSeconds = playedSeconds(app);
    QVERIFY(pausedSeconds && *pausedSeconds > 0);

    // Quit with the keyboard; the position is kept with the reading.
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+q")));
    QVERIFY(app.waitForExit());
    QCOMPARE(app.exitCode(), 0);
    const QJsonArray readings = storedReadings(session.home());
    QCOMPARE(readings.size(), 1);
    QVERIFY(readings.at(0).toObject().value(QStringLiteral("resumeOffset")).toInteger() > 0);

    // Started again: the reading is open at the kept position and goes on from the paused word.
    QVERIFY(session.start());
    AppUnderTest& again = session.app();
    QVERIFY(again.waitFor(byName(QStringLiteral("Pasted Text"), QStringLiteral("label"))));
    QTRY_COMPARE_WITH_TIMEOUT(playedSeconds(again), pausedSeconds, appWaitMs);
    SpokenWordWatch resumed(again);
    QVERIFY(resumed.locate());
    QVERIFY(again.activateWindow());
    listener.reset();
    QVERIFY(userinput::pressKeys(QStringLiteral("space")));
    // Every word lit from the key on is watched: a start before the paused word would show.
    const auto lit = resumed.wordsLitUntil([&] { return listener.loudSeconds() > 0.5; });
    QVERIFY(lit && !lit->isEmpty());
    QVERIFY(SpokenWordWatch::noneBefore(*lit, *pausedAt));
    QVERIFY(again.waitFor(byName(QStringLiteral("Pause"), QStringLiteral("push button"))));
}

QTEST_MAIN(PastedReadingTest)
#include "tst_app_pastedreading.moc"
