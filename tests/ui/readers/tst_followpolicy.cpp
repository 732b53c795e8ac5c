/*
 * Checks the rules by which a reader view keeps up with the spoken word: when to scroll, how far,
 * whether to animate, and when a pause holds following back. The geometry tests call static
 * functions and pass every input in. The tests for the pause, jump requests, reported changes and
 * the pending offset each build their own policy, because that state lives in the object and the
 * order of calls matters. Time comes from a fake clock advanced by hand, so the eight-second pause
 * needs no real waiting.
 */
#include "ui/readers/FollowPolicy.h"

#include "FakeClock.h"

#include <QTest>

using namespace lectoria;
using namespace std::chrono_literals;

class TestFollowPolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row, so
    // both must be renamed together. The rows pin a band from 18 % to 70 % of the visible height,
    // both limits included.
    void comfortBand_data()
    {
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("bottom");
        QTest::addColumn<bool>("outside");
        // The visible area is 1000 high, starting at 5000.
        QTest::newRow("20 % down stays") << 5200.0 << 5220.0 << false;
        QTest::newRow("top exactly at 18 % stays") << 5180.0 << 5200.0 << false;
        QTest::newRow("top at 17 % follows") << 5170.0 << 5190.0 << true;
        QTest::newRow("bottom exactly at 70 % stays") << 5680.0 << 5700.0 << false;
        QTest::newRow("bottom at 71 % follows") << 5690.0 << 5710.0 << true;
        QTest::newRow("above the view follows") << 100.0 << 120.0 << true;
        QTest::newRow("below the view follows") << 9000.0 << 9020.0 << true;
    }

    void comfortBand()
    {
        QFETCH(qreal, top);
        QFETCH(qreal, bottom);
        QFETCH(bool, outside);
        const QRectF visible(0, 5000, 600, 1000);
        QCOMPARE(FollowPolicy::isOutsideComfortBand(QRectF(40, top, 60, bottom - top), visible), outside);
        // The same row again as fractions of the view: top 5170 becomes (5170 - 5000) / 1000 =
        // 0.17, above the band. Both overloads must agree on every row.
        QCOMPARE(FollowPolicy::isOutsideComfortBand((top - 5000) / 1000, (bottom - 5000) / 1000), outside);
    }

    void emptyViewNeverFollows()
    {
        // With a height of zero no fraction of the view can be computed, so the answer must be
        // false rather than the result of a division by zero.
        QVERIFY(!FollowPolicy::isOutsideComfortBand(QRectF(0, 10, 10, 10), QRectF(0, 0, 600, 0)));
    }

    void readingLine_data()
    {
        QTest::addColumn<QRectF>("word");
        QTest::addColumn<double>("clip");
        QTest::addColumn<double>("document");
        QTest::addColumn<std::optional<double>>("target");
        // The word's middle is 2990 + 10 = 3000, and 38 % of the clip height is 190, which gives
        // 2810.
        QTest::newRow("middle at 38 %") << QRectF(0, 2990, 50, 20) << 500.0 << 10000.0 << std::optional(2810.0);
        QTest::newRow("clamped at the top") << QRectF(0, 40, 50, 20) << 500.0 << 10000.0 << std::optional(0.0);
        // Unclamped this would be 9910 - 190 = 9720, but the last full view starts at 10000 - 500
        // = 9500.
        QTest::newRow("clamped at the end") << QRectF(0, 9900, 50, 20) << 500.0 << 10000.0 << std::optional(9500.0);
        // Here document minus clip is -100, so the upper limit itself must not fall below 0.
        QTest::newRow("short text stays at the top") << QRectF(0, 300, 50, 20) << 500.0 << 400.0 << std::optional(0.0);
        QTest::newRow("no clip height") << QRectF(0, 300, 50, 20) << 0.0 << 10000.0 << std::optional<double>();
    }

    void readingLine()
    {
        QFETCH(QRectF, word);
        QFETCH(double, clip);
        QFETCH(double, document);
        QFETCH(std::optional<double>, target);
        QCOMPARE(FollowPolicy::readingLineTarget(word, clip, document), target);
    }

    void scrollThreshold_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("current");
        QTest::addColumn<bool>("animate");
        QTest::addColumn<std::optional<FollowPolicy::Scroll>>("scroll");
        using Scroll = FollowPolicy::Scroll;
        QTest::newRow("under half a point stays") << 100.4 << 100.0 << true << std::optional<Scroll>();
        // Both values are exact in binary, so the difference is exactly 0.5 and the row really
        // tests the limit.
        QTest::newRow("half a point moves") << 100.5 << 100.0 << true << std::optional(Scroll { 100.5, true });
        QTest::newRow("one clip height animates") << 600.0 << 100.0 << true << std::optional(Scroll { 600, true });
        QTest::newRow("beyond one clip height jumps") << 601.0 << 100.0 << true << std::optional(Scroll { 601, false });
        // The distance counts without its sign: 700 up is more than the clip height of 500, so it
        // jumps.
        QTest::newRow("upwards too") << 0.0 << 700.0 << true << std::optional(Scroll { 0, false });
        QTest::newRow("not asked to animate") << 200.0 << 100.0 << false << std::optional(Scroll { 200, false });
    }

    void scrollThreshold()
    {
        QFETCH(double, target);
        QFETCH(double, current);
        QFETCH(bool, animate);
        QFETCH(std::optional<FollowPolicy::Scroll>, scroll);
        // The clip height is fixed at 500 for all rows; it is the longest distance that still
        // animates.
        QCOMPARE(FollowPolicy::scrollTo(target, current, 500, animate), scroll);
    }

    void followCondition_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<bool>("hasRange");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("expected");
        // The only row that follows; each row below changes one input from it, so a failure names
        // the condition that was lost.
        QTest::newRow("playing and following") << true << true << true << false << true;
        QTest::newRow("paused") << false << true << true << false << false;
        QTest::newRow("setting off") << true << false << true << false << false;
        QTest::newRow("no spoken word") << true << true << false << false << false;
        QTest::newRow("find bar shown") << true << true << true << true << false;
    }

    void followCondition()
    {
        QFETCH(bool, playing);
        QFETCH(bool, follows);
        QFETCH(bool, hasRange);
        QFETCH(bool, blocked);
        QFETCH(bool, expected);
        test::FakeClock clock;
        FollowPolicy policy(clock);
        QCOMPARE(policy.shouldFollow(playing, follows, hasRange, blocked), expected);
    }

    void pauseLastsEightSecondsOnTheMonotonicClock()
    {
        test::FakeClock clock;
        FollowPolicy policy(clock);
        policy.suspend();
        QVERIFY(!policy.shouldFollow(true, true, true));
        // The policy is not told that time has passed; it has to compare with the clock when
        // asked. The pause still holds at 7999 ms and is over at exactly 8000 ms.
        clock.advance(7999ms);
        QVERIFY(policy.isSuspended());
        clock.advance(1ms);
        QVERIFY(!policy.isSuspended());
        QVERIFY(policy.shouldFollow(true, true, true));
        // An expired pause is ignored, not cleared; a new one starts from now.
        QVERIFY(policy.suspendedUntil().has_value());
        policy.suspend();
        QCOMPARE(*policy.suspendedUntil(), clock.now() + 8s);
    }

    void jumpRequestEndsThePauseOnce()
    {
        test::FakeClock clock;
        FollowPolicy policy(clock);
        policy.suspend();
        // On a fresh policy the number 0 is no request and must leave the pause alone.
        QVERIFY(!policy.takeJumpRequest(0));
        QVERIFY(policy.isSuspended());
        QVERIFY(policy.takeJumpRequest(1));
        QVERIFY(!policy.isSuspended());
        // The clock has not moved since the pause began, so only the request can have ended it.
        QVERIFY(policy.shouldFollow(true, true, true));
        // The same number seen again is not a new request, so a caller may pass it repeatedly
        // without ending a later pause.
        QVERIFY(!policy.takeJumpRequest(1));
    }

    void reportsOnlyChanges()
    {
        FollowPolicy policy;
        // The starting values matter: the word counts as visible and no text lies below, so noting
        // true for visibility first is no change, while noting true for text below is.
        QVERIFY(policy.isSpokenWordVisible());
        QVERIFY(!policy.noteSpokenWordVisible(true));
        QVERIFY(policy.noteSpokenWordVisible(false));
        QVERIFY(!policy.noteSpokenWordVisible(false));
        QVERIFY(!policy.hasTextBelow());
        QVERIFY(policy.noteTextBelow(true));
        QVERIFY(!policy.noteTextBelow(true));
    }

    void visibility_data()
    {
        QTest::addColumn<std::optional<QRectF>>("word");
        QTest::addColumn<bool>("visible");
        QTest::newRow("no word counts as visible") << std::optional<QRectF>() << true;
        QTest::newRow("inside") << std::optional(QRectF(10, 150, 40, 20)) << true;
        QTest::newRow("partly above") << std::optional(QRectF(10, 90, 40, 20)) << true;
        QTest::newRow("above") << std::optional(QRectF(10, 70, 40, 20)) << false;
        QTest::newRow("below") << std::optional(QRectF(10, 600, 40, 20)) << false;
        // A caret has no width, and QRectF::intersects() is false for such a rectangle, so a plain
        // intersection test would fail this row.
        QTest::newRow("caret inside") << std::optional(QRectF(10, 150, 0, 20)) << true;
    }

    void visibility()
    {
        QFETCH(std::optional<QRectF>, word);
        QFETCH(bool, visible);
        QCOMPARE(FollowPolicy::isWordVisible(word, QRectF(0, 100, 600, 400)), visible);
    }

    void openingOffsetWaitsForAWidth()
    {
        FollowPolicy policy;
        policy.setPendingOffset(1200);
        // Asking without a width hands out nothing and keeps the offset; asking with one hands it
        // out once and clears it.
        QCOMPARE(policy.takePendingOffset(false), std::optional<qint64>());
        QCOMPARE(policy.pendingOffset(), std::optional<qint64>(1200));
        QCOMPARE(policy.takePendingOffset(true), std::optional<qint64>(1200));
        QCOMPARE(policy.takePendingOffset(true), std::optional<qint64>());
        QVERIFY(FollowPolicy::opensAtTop(0, 100));
        // An offset equal to the second argument opens at the top, as zero and negative ones do;
        // 99 of 100 does not.
        QVERIFY(FollowPolicy::opensAtTop(100, 100));
        QVERIFY(FollowPolicy::opensAtTop(-3, 100));
        QVERIFY(!FollowPolicy::opensAtTop(99, 100));
    }
};

// QRectF belongs to Qt Core, so an application object without a GUI is enough here.
QTEST_GUILESS_MAIN(TestFollowPolicy)
#include "tst_followpolicy.moc"
