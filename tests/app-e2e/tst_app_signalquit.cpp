#include "LectoriaSession.h"
#include "MiniPlayerProbe.h"
#include "ReadSelectedTextEntry.h"
#include "ReadingWatch.h"
#include "SinkListener.h"
#include "StoredLibrary.h"

#include <QTest>

using namespace lectoria::test;

namespace {

const QString address = QStringLiteral("linus@example.org");
const QString passage = QStringLiteral(
    "Every spring the old ferry was painted a new colour, and every spring the village argued about it. "
    "Some wanted the deep green of the hills, some the white of the chalk cliffs, and the children always "
    "asked for yellow, because a yellow boat, they said, could be seen from the school on the hill even on "
    "the foggiest of mornings, when the bell on the pier rang slowly and the gulls sat still on the rails.");

} // namespace

// The session ends while Lectoria reads aloud: the signal ends it cleanly, with the new reading in the
// library and the place where listening stopped kept, and the next start opens the reading there.
class SignalQuitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void keepsTheReadingAndItsPlaceWhenEndedWhilePlaying();
};

void SignalQuitTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void SignalQuitTest::keepsTheReadingAndItsPlaceWhenEndedWhilePlaying()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.signInFromSignInWindow(address));
    QVERIFY(closeMainWindow(session.app()));

    // Text from another application through the Read Selected Text entry opens in the mini player.
    QCOMPARE(readWithLectoria(session.home(), passage), 0);
    MiniPlayerProbe miniPlayer(session.app());
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 1; }));
    const QJsonObject added = storedReadings(session.home()).first().toObject();
    const QString id = added.value(QStringLiteral("id")).toString();
    QCOMPARE(added.value(QStringLiteral("resumeOffset")).toInt(), 0);
    QVERIFY(miniPlayer.waitForTitle(added.value(QStringLiteral("title")).toString()));

    // Listening for a few seconds.
    SinkListener listener;
    QVERIFY(listener.start());
    QVERIFY(miniPlayer.press(QStringLiteral("Play")));
    QVERIFY2(waitUntil([&] { return playedSeconds(session.app()).value_or(0) >= 3; }),
        "the time line never passed three seconds");
    QVERIFY2(waitUntil([&] { return listener.loudSeconds() > 1; }), "nothing was heard");

    // The session ends the program while it speaks.
    const int heardUpTo = playedSeconds(session.app()).value_or(0);
    QVERIFY(session.app().terminate());

    // The reading and the place it had reached are on disk.
    const QJsonArray kept = storedReadings(session.home());
    QCOMPARE(kept.size(), 1);
    const QJsonObject reading = kept.first().toObject();
    QCOMPARE(reading.value(QStringLiteral("id")).toString(), id);
    QCOMPARE(storedlibrary::text(session.home(), reading), passage);
    const int resumeOffset = reading.value(QStringLiteral("resumeOffset")).toInt();
    QVERIFY2(resumeOffset > 0 && resumeOffset < passage.size(), qPrintable(QString::number(resumeOffset)));
    QCOMPARE(storedlibrary::lastOpenedID(session.home()), id);

    // The next start opens it where listening stopped.
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(waitUntil([&] { return playedSeconds(session.app()).value_or(0) >= heardUpTo - 1; }));
    QCOMPARE(storedReadings(session.home()).first().toObject().value(QStringLiteral("resumeOffset")), resumeOffset);
}

QTEST_MAIN(SignalQuitTest)
#include "tst_app_signalquit.moc"
