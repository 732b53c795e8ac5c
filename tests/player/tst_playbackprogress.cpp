/*
 * Checks, row by row, the functions that turn a playhead into a played fraction, a "label ·
 * elapsed / total" line and a spoken percentage. They are called directly with plain values, so no
 * window or player is needed.
 */
#include "player/PlaybackProgress.h"

#include <QTest>

using namespace lectoria;

class PlaybackProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fractionAndTimeLine_data();
    void fractionAndTimeLine();
    void percentIsTruncated_data();
    void percentIsTruncated();
};

void PlaybackProgressTest::fractionAndTimeLine_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("timeLine");
    // 26 of 100 gives 0.26, and 0.26 * 250 seconds is 65 seconds, shown as 1:05.
    QTest::newRow("a quarter of the way")
        << qint64(100) << qint64(26) << 250.0 << 0.26 << QStringLiteral("Selected text · 1:05 / 4:10");
    // A length of zero cannot be divided by: the fraction is 0 even with the playhead at 40, while
    // the total is still shown.
    QTest::newRow("no length: nothing played")
        << qint64(0) << qint64(40) << 250.0 << 0.0 << QStringLiteral("Selected text · 0:00 / 4:10");
    QTest::newRow("no length, no duration")
        << qint64(0) << qint64(0) << 0.0 << 0.0 << QStringLiteral("Selected text · 0:00 / 0:00");
    // 180 of 100 would be 1.8; it is held at 1.0, so the elapsed time never passes the total.
    QTest::newRow("playhead past the end stays full")
        << qint64(100) << qint64(180) << 250.0 << 1.0 << QStringLiteral("Selected text · 4:10 / 4:10");
    // Half of 3725 seconds is 1862.5, shown as 31:03, so the half second goes up to 1863. The
    // hours appear only in the clock that needs them.
    QTest::newRow("an hour and more, half way")
        << qint64(1000) << qint64(500) << 3725.0 << 0.5 << QStringLiteral("Selected text · 31:03 / 1:02:05");
    QTest::newRow("at the start") << qint64(1000) << qint64(0) << 3725.0 << 0.0
                                  << QStringLiteral("Selected text · 0:00 / 1:02:05");
}

void PlaybackProgressTest::fractionAndTimeLine()
{
    QFETCH(qint64, length);
    QFETCH(qint64, playhead);
    QFETCH(double, total);
    QFETCH(double, fraction);
    QFETCH(QString, timeLine);
    const double computed = playbackFraction(length, playhead);
    QCOMPARE(computed, fraction);
    // Uses the computed fraction, not the expected one, so the two functions are tested chained
    // together.
    QCOMPARE(nowPlayingTimeLine(QStringLiteral("Selected text"), computed, total), timeLine);
}

void PlaybackProgressTest::percentIsTruncated_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0 percent";
    // 99.9 is cut to 99, not rounded, so "100 percent" is not announced before the end.
    QTest::newRow("almost all") << 0.999 << "99 percent";
    QTest::newRow("just under a half") << 0.4999 << "49 percent";
    QTest::newRow("all") << 1.0 << "100 percent";
}

void PlaybackProgressTest::percentIsTruncated()
{
    QFETCH(double, fraction);
    QFETCH(QString, text);
    QCOMPARE(progressPercentText(fraction), text);
}

QTEST_MAIN(PlaybackProgressTest)
#include "tst_playbackprogress.moc"
