/*
 * Checks that isCaptureInProgress is up exactly as long as one guard holds it.
 * CaptureInProgressGuard::begin yields a guard if the flag is down and nothing otherwise; ending
 * or destroying that guard lowers the flag. The tests move guards into a local, a coroutine frame
 * and a QObject, then finish them by scope exit, exception, end() or deletion.
 */
#include "app/CaptureInProgressGuard.h"

#include "TaskRunner.h"

#include <QCoroTimer>
#include <QObject>
#include <QPointer>
#include <QTest>

#include <stdexcept>

using namespace lectoria;

namespace {

// A capture flow as the triggers start it: the coroutine frame owns the guard.
QCoro::Task<void> captureThatFails([[maybe_unused]] CaptureInProgressGuard guard, bool& sawFlag)
{
    // Awaiting a zero timer suspends the coroutine until the event loop runs, so the guard has to
    // survive in the frame across a real suspension.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    // Written through a reference after resuming, so the caller's variable must live until the
    // task has finished.
    sawFlag = isCaptureInProgress;
    throw std::runtime_error("selection unreadable");
}

// An owner object that keeps the guard while its capture runs.
class CaptureOwner : public QObject {
public:
    explicit CaptureOwner(CaptureInProgressGuard guard)
        : m_guard(std::move(guard))
    {
    }

private:
    // Destroyed along with the object, which is what lowers the flag.
    CaptureInProgressGuard m_guard;
};

} // namespace

class CaptureInProgressGuardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The flag is shared by all the tests, so one left up by an earlier test is caught here,
    // before the next begins.
    void init() { QVERIFY(!isCaptureInProgress); }
    void secondRequestIsDroppedWhileOneRuns();
    void exceptionClearsTheFlag();
    void failingCoroutineClearsTheFlag();
    void destroyedOwnerClearsTheFlag();
    void endedGuardLeavesALaterCaptureAlone();
};

void CaptureInProgressGuardTest::secondRequestIsDroppedWhileOneRuns()
{
    {
        std::optional<CaptureInProgressGuard> first = CaptureInProgressGuard::begin();
        QVERIFY(first);
        QVERIFY(isCaptureInProgress);
        QVERIFY(!CaptureInProgressGuard::begin());
        // The dropped request leaves the running capture's flag set.
        QVERIFY(isCaptureInProgress);
        // Moving from *first leaves the optional engaged, so the reset below really does destroy a
        // moved-from guard.
        CaptureInProgressGuard moved = std::move(*first);
        first.reset(); // a moved-from guard clears nothing
        QVERIFY(isCaptureInProgress);
    }
    QVERIFY(!isCaptureInProgress);
}

void CaptureInProgressGuardTest::exceptionClearsTheFlag()
{
    try {
        // Lives inside the try block, so unwinding destroys it before the handler is entered.
        auto guard = CaptureInProgressGuard::begin();
        QVERIFY(isCaptureInProgress);
        throw std::runtime_error("capture failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!isCaptureInProgress);
}

void CaptureInProgressGuardTest::failingCoroutineClearsTheFlag()
{
    std::optional<CaptureInProgressGuard> guard = CaptureInProgressGuard::begin();
    QVERIFY(guard);
    bool sawFlag = false;
    // The local optional still contains its moved-from guard afterwards, so the flag can fall only
    // through the guard in the coroutine.
    const std::exception_ptr failure = test::failureOf(captureThatFails(std::move(*guard), sawFlag));
    QVERIFY(failure);
    QVERIFY(sawFlag);
    QVERIFY(!isCaptureInProgress);
}

void CaptureInProgressGuardTest::destroyedOwnerClearsTheFlag()
{
    std::optional<CaptureInProgressGuard> guard = CaptureInProgressGuard::begin();
    QPointer<QObject> owner = new CaptureOwner(std::move(*guard));
    guard.reset();
    QVERIFY(isCaptureInProgress);
    owner->deleteLater();
    // deleteLater needs the event loop, which this wait runs. The pointer turns null in the
    // QObject destructor, after m_guard has already been destroyed.
    QTRY_VERIFY(!owner);
    QVERIFY(!isCaptureInProgress);
}

void CaptureInProgressGuardTest::endedGuardLeavesALaterCaptureAlone()
{
    std::optional<CaptureInProgressGuard> first = CaptureInProgressGuard::begin();
    first->end();
    QVERIFY(!isCaptureInProgress);
    std::optional<CaptureInProgressGuard> second = CaptureInProgressGuard::begin();
    QVERIFY(second);
    // Destroys a guard that has already ended. It must leave the flag alone, which by now belongs
    // to second.
    first.reset();
    QVERIFY(isCaptureInProgress);
    second.reset();
    QVERIFY(!isCaptureInProgress);
}

// No GUI is needed, but the core application still supplies the event loop for the timer and
// deleteLater.
QTEST_GUILESS_MAIN(CaptureInProgressGuardTest)
#include "tst_captureinprogressguard.moc"
