/*
 * Tests the coroutine helpers: results shared by several awaiters, tasks spawned on a QObject,
 * sleepers on a real and a fake clock, and work run on another thread. The cases build coroutines
 * and drive them with test::run for a value or test::errorOf for an expected exception. Order and
 * progress are seen through lists, logs and flags that the coroutine bodies write, which must
 * therefore outlive the tasks.
 */
#include "base/AppError.h"
#include "base/async/CancellationToken.h"
#include "base/async/Clock.h"
#include "base/async/Concurrent.h"
#include "base/async/SharedResult.h"
#include "base/async/Sleeper.h"
#include "base/async/Spawn.h"

#include "FakeClock.h"
#include "TaskRunner.h"

#include <QTest>

#include <atomic>
#include <vector>

using namespace lectoria;
using namespace std::chrono_literals;

class AsyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedResultWithThreeAwaiters();
    void sharedResultFailureReachesEveryAwaiter();
    void spawnRunsAfterCurrentTurn();
    void spawnedTaskCancellation();
    void spawnWithDestroyedContextIsCancelled();
    void bootSleeperSleepsOnTheBootClock();
    void bootSleeperWakesOnCancel();
    void fakeSleeperRecordsAndAdvances();
    void concurrentWorkKeepsItsException();
    void concurrentWorkHandsItsResultOverWhole();
};

namespace {

// Takes the result by value: the copy in the coroutine frame shares its state with the caller's
// object, so a later setValue there wakes this one. The id is recorded only after the resume.
QCoro::Task<int> awaitShared(SharedResult<int> result, QList<int>* order, int id)
{
    const int value = co_await result;
    order->append(id);
    co_return value;
}

} // namespace

void AsyncTest::sharedResultWithThreeAwaiters()
{
    SharedResult<int> result;
    QList<int> order;
    // Each coroutine runs up to its co_await as soon as it is called, so all three are waiting
    // before the value is set.
    auto a = awaitShared(result, &order, 1);
    auto b = awaitShared(result, &order, 2);
    auto c = awaitShared(result, &order, 3);
    QVERIFY(order.isEmpty());
    result.setValue(42);
    // Waiters resume on the event loop, never inside setValue.
    QVERIFY(order.isEmpty());
    result.setValue(7); // a second value is ignored
    QCOMPARE(test::run(std::move(a)), 42);
    QCOMPARE(test::run(std::move(b)), 42);
    QCOMPARE(test::run(std::move(c)), 42);
    QCOMPARE(order.size(), 3);
    // An awaiter that arrives late gets the value at once.
    QCOMPARE(test::run(awaitShared(result, &order, 4)), 42);
}

void AsyncTest::sharedResultFailureReachesEveryAwaiter()
{
    SharedResult<int> result;
    QList<int> order;
    auto a = awaitShared(result, &order, 1);
    auto b = awaitShared(result, &order, 2);
    result.setException(std::make_exception_ptr(AppError(QStringLiteral("Test"), 3, QStringLiteral("boom"))));
    const auto ea = test::errorOf<AppError>(std::move(a));
    const auto eb = test::errorOf<AppError>(std::move(b));
    QVERIFY(ea && eb);
    QCOMPARE(ea->code(), 3);
    QCOMPARE(eb->domain(), QStringLiteral("Test"));
}

void AsyncTest::spawnRunsAfterCurrentTurn()
{
    QObject context;
    QStringList log;
    auto task = spawn(&context, [&log](CancellationToken) -> QCoro::Task<QString> {
        log << QStringLiteral("body");
        co_return QStringLiteral("done");
    });
    log << QStringLiteral("after spawn");
    QVERIFY(!task.isFinished());
    // The handle is passed as a parameter, which is copied into the coroutine frame. A capture
    // would stay in the lambda temporary instead and would not be kept alive by the frame.
    const QString value = test::run([](SpawnedTask<QString> t) -> QCoro::Task<QString> { co_return co_await t; }(task));
    QCOMPARE(value, QStringLiteral("done"));
    QCOMPARE(log, (QStringList { "after spawn", "body" }));
}

void AsyncTest::spawnedTaskCancellation()
{
    QObject context;
    test::FakeSleeper sleeper;
    // A holding sleeper keeps the sleep pending, so only the cancellation can end it.
    sleeper.setHolding(true);
    bool reachedEnd = false;
    auto task = spawn(&context, [&](CancellationToken token) -> QCoro::Task<void> {
        co_await sleeper.sleep(10s, token);
        reachedEnd = true;
    });
    // Waits until the body has reached its sleep; cancelling earlier would test a task that had
    // not begun.
    QTRY_COMPARE(sleeper.pendingCount(), 1);
    task.cancel();
    const auto error
        = test::errorOf<CancellationError>([](SpawnedTask<void> t) -> QCoro::Task<void> { co_await t; }(task));
    QVERIFY(error.has_value());
    QVERIFY(!reachedEnd);
}

void AsyncTest::spawnWithDestroyedContextIsCancelled()
{
    auto context = std::make_unique<QObject>();
    bool ran = false;
    auto task = spawn(context.get(), [&ran](CancellationToken) -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    // The context goes before the event loop has had a turn, so the body must never start, and
    // awaiting the task must end with an error instead of hanging.
    context.reset();
    const auto error
        = test::errorOf<CancellationError>([](SpawnedTask<void> t) -> QCoro::Task<void> { co_await t; }(task));
    QVERIFY(error.has_value());
    QVERIFY(!ran);
}

void AsyncTest::bootSleeperSleepsOnTheBootClock()
{
    auto& clock = BootClock::shared();
    const auto before = clock.now();
    test::run(BootClockSleeper::shared().sleep(50ms));
    const auto elapsed = clock.now() - before;
    // Only the lower bound is checked, since a busy machine may wake the sleeper late.
    QVERIFY2(elapsed >= 50ms, qPrintable(QString::number(elapsed.count())));
}

void AsyncTest::bootSleeperWakesOnCancel()
{
    CancellationToken token;
    // The lambda holds a copy of the token; cancelling the copy must reach the sleep that was
    // given the original.
    QTimer::singleShot(20, [token]() { token.cancel(); });
    const auto before = BootClock::shared().now();
    const auto error = test::errorOf<CancellationError>(BootClockSleeper::shared().sleep(30s, token));
    QVERIFY(error.has_value());
    // The bound lies far below the 30 seconds asked for, so passing it shows that the sleep was
    // cut short, with room for a slow machine.
    QVERIFY(BootClock::shared().now() - before < 10s);
    // Sleeping on a cancelled token fails at once.
    QVERIFY(test::errorOf<CancellationError>(BootClockSleeper::shared().sleep(1ms, token)).has_value());
}

void AsyncTest::fakeSleeperRecordsAndAdvances()
{
    // No real waiting is needed: each sleep moves the fake clock on by the length asked for, so 3
    // s and 2.5 s add up to 5500 ms.
    test::FakeClock clock;
    test::FakeSleeper sleeper(&clock);
    const auto start = clock.now();
    test::run(sleeper.sleep(3s));
    test::run(sleeper.sleep(2500ms));
    QCOMPARE(sleeper.requestedSeconds(), (std::vector<double> { 3.0, 2.5 }));
    QCOMPARE(clock.now() - start, std::chrono::nanoseconds(5500ms));
}

void AsyncTest::concurrentWorkKeepsItsException()
{
    const Qt::HANDLE guiThread = QThread::currentThreadId();
    auto value = []() -> QCoro::Task<bool> {
        auto work = []() { return QThread::currentThreadId(); };
        QCoro::Task<Qt::HANDLE> running = runConcurrently(std::move(work));
        const Qt::HANDLE thread = co_await std::move(running);
        co_return thread != nullptr;
    };
    QVERIFY(test::run(value()));
    auto failing = [guiThread]() -> QCoro::Task<void> {
        auto work = [guiThread]() {
            // On the calling thread the work returns without throwing, and the test then finds no
            // error. One check thus covers both the thread and the exception's way back.
            if (QThread::currentThreadId() == guiThread)
                return;
            throw AppError(QStringLiteral("Work"), 9, QStringLiteral("failed off the GUI thread"));
        };
        QCoro::Task<void> running = runConcurrently(std::move(work));
        co_await std::move(running);
    };
    const auto error = test::errorOf<AppError>(failing());
    QVERIFY(error.has_value());
    QCOMPARE(error->code(), 9);
}

namespace {

// Counts its copies: a book's layout handed back from a worker is tens of megabytes.
struct Counted {
    static inline std::atomic<int> copies { 0 };
    std::vector<int> payload;
    Counted() = default;
    Counted(const Counted& other)
        : payload(other.payload)
    {
        ++copies;
    }
    // With a copy constructor declared, the move operations have to be defaulted explicitly;
    // otherwise a move would fall back to a copy and be counted.
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other)
    {
        payload = other.payload;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
};

} // namespace

// The result reaches the awaiting thread moved, never copied there.
void AsyncTest::concurrentWorkHandsItsResultOverWhole()
{
    // The counter is static and keeps its value between uses, so it starts from zero here.
    Counted::copies = 0;
    auto awaiting = []() -> QCoro::Task<size_t> {
        auto work = [] {
            Counted made;
            made.payload.assign(1000, 7);
            return made;
        };
        QCoro::Task<Counted> running = runConcurrently(std::move(work));
        const Counted result = co_await std::move(running);
        co_return result.payload.size();
    };
    // The size shows that the payload arrived whole, and the counter then shows that no copy was
    // needed for it.
    QCOMPARE(test::run(awaiting()), size_t(1000));
    QCOMPARE(Counted::copies.load(), 0);
}

QTEST_GUILESS_MAIN(AsyncTest)
#include "tst_async.moc"
