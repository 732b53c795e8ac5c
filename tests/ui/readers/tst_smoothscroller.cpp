/*
 * Checks the scroll animation by moving a fake clock forward and calling step() by hand in place
 * of a frame, so each position can be worked out exactly. The scroller reads and writes the
 * position through two functions and is tied to a view object whose deletion it must survive. The
 * last test uses the real clock and an event loop instead.
 */
#include "ui/readers/SmoothScroller.h"

#include "FakeClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace lectoria;
using namespace std::chrono_literals;

namespace {

// It is a QObject so that its deletion can be noticed. The move count shows writes that leave the
// position as it was.
struct FakeView : QObject {
    QPointF position;
    int moves = 0;
};

std::unique_ptr<SmoothScroller> scrollerFor(FakeView* view, const test::FakeClock& clock)
{
    // Both functions hold the bare view pointer, so they must not be called once the view is
    // deleted.
    return std::make_unique<SmoothScroller>(
        view, [view] { return view->position; },
        [view](QPointF point) {
            view->position = point;
            ++view->moves;
        },
        clock);
}

} // namespace

class TestSmoothScroller : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void easesOverAQuarterSecond()
    {
        test::FakeClock clock;
        FakeView view;
        view.position = { 0, 100 };
        auto scroller = scrollerFor(&view, clock);
        scroller->scroll({ 0, 1100 }, true);
        QVERIFY(scroller->isAnimating());
        QCOMPARE(view.position, QPointF(0, 100));
        clock.advance(120ms);
        scroller->step();
        QCOMPARE(view.position, QPointF(0, 600)); // smoothstep(0.5) is exactly 0.5
        clock.advance(60ms);
        // 180 of 240 ms have passed, which is 0.75. Smoothstep gives 3 × 0.5625 - 2 × 0.421875 =
        // 0.84375, so y is 943.75.
        scroller->step();
        QCOMPARE(view.position.y(), 100 + 1000 * SmoothScroller::eased(0.75));
        // One millisecond past the end, at 241 ms, the position must be the target itself and not
        // beyond it.
        clock.advance(61ms);
        scroller->step();
        QCOMPARE(view.position, QPointF(0, 1100));
        QVERIFY(!scroller->isAnimating());
        // A later frame of the ended animation moves nothing.
        const int moves = view.moves;
        scroller->step();
        QCOMPARE(view.moves, moves);
    }

    void aNewScrollStartsFromWhereTheOldOneStands()
    {
        test::FakeClock clock;
        FakeView view;
        auto scroller = scrollerFor(&view, clock);
        scroller->scroll({ 0, 400 }, true);
        clock.advance(120ms);
        scroller->step();
        QCOMPARE(view.position.y(), 200.0);
        // The way back starts at 200, not at the old target 400, so half the time later the view
        // is at 100.
        scroller->scroll({ 0, 0 }, true);
        QCOMPARE(scroller->destination(), std::optional(QPointF(0, 0)));
        clock.advance(120ms);
        scroller->step();
        QCOMPARE(view.position.y(), 100.0);
        // A jump during an animation ends it and moves at once.
        scroller->scroll({ 0, 900 }, false);
        QVERIFY(!scroller->isAnimating());
        QCOMPARE(view.position.y(), 900.0);
        clock.advance(1s);
        scroller->step();
        QCOMPARE(view.position.y(), 900.0);
    }

    void stopEndsWhereItStands()
    {
        test::FakeClock clock;
        FakeView view;
        auto scroller = scrollerFor(&view, clock);
        scroller->stop(); // nothing runs: nothing happens
        QCOMPARE(view.moves, 0);
        scroller->scroll({ 0, 400 }, true);
        clock.advance(60ms);
        scroller->step();
        const QPointF stood = view.position;
        scroller->stop();
        clock.advance(1s);
        scroller->step();
        QCOMPARE(view.position, stood);
    }

    void aViewThatIsGoneIsNotMoved()
    {
        test::FakeClock clock;
        auto* view = new FakeView;
        auto scroller = scrollerFor(view, clock);
        scroller->scroll({ 0, 400 }, true);
        delete view;
        // The animation runs out its time without a view: it is still active at 100 ms and over at
        // 300.
        clock.advance(100ms);
        scroller->step();
        QVERIFY(scroller->isAnimating());
        clock.advance(200ms);
        scroller->step();
        QVERIFY(!scroller->isAnimating());
        // A direct jump must also leave the deleted view alone. There is nothing left to compare,
        // so getting past this call is the check.
        scroller->scroll({ 0, 10 }, false);
    }

    void framesDriveItWithoutHelp()
    {
        // On the real clock the animation driver's frames carry it to the end.
        FakeView view;
        SmoothScroller scroller(
            &view, [&view] { return view.position; }, [&view](QPointF point) { view.position = point; });
        scroller.scroll({ 0, 300 }, true);
        QTRY_VERIFY(!scroller.isAnimating());
        QCOMPARE(view.position, QPointF(0, 300));
    }
};

QTEST_GUILESS_MAIN(TestSmoothScroller)
#include "tst_smoothscroller.moc"
