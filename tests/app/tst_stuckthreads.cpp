/*
 * Runs StuckThreads::waitOrAbandon on a real QThread and a real QThreadPool, with work that ends
 * and with work held on a semaphore. Each row checks the returned flag, the shared mark of
 * abandonment and the failure that the reporter passed on to Diagnostics. Held work is let go only
 * after these checks and joined before the objects it uses go out of scope.
 */
#include "app/Diagnostics.h"
#include "base/StuckThreads.h"

#include "TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>

using namespace lectoria;
using StuckThreads::StuckThreadError;

namespace {

constexpr std::chrono::milliseconds bound { 300 };

// Work that runs until it is let go.
struct Work {
    // Starts without permits, so run() blocks until someone releases one; one release lets one
    // run() through.
    QSemaphore release;
    void run() { release.acquire(); }
};

} // namespace

// The last wait for a worker at quit: bounded, and a worker still running is left and logged.
class StuckThreadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waitEndsWithinTheBound_data();
    void waitEndsWithinTheBound();
};

void StuckThreadsTest::waitEndsWithinTheBound_data()
{
    QTest::addColumn<bool>("pool");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("thread that never ends") << false << true;
    QTest::newRow("thread that ends") << false << false;
    QTest::newRow("pool work that never ends") << true << true;
    QTest::newRow("pool work that ends") << true << false;
}

void StuckThreadsTest::waitEndsWithinTheBound()
{
    QFETCH(bool, pool);
    QFETCH(bool, blocked);
    test::TempHome home;
    Diagnostics diagnostics;
    StuckThreads::setReporter([&diagnostics](const AppError& failure) { diagnostics.record(failure); });
    // Nothing resets the mark between rows: once a blocked row has set it, a later row that ends
    // still expects true.
    const bool abandonedBefore = StuckThreads::anyAbandoned();

    Work work;
    // The permit is given before the work starts, so acquire() returns at once.
    if (!blocked)
        work.release.release();
    QObject owner;
    // Created in every row but started only in the thread rows; waiting for a thread that never
    // started returns at once.
    QThread* thread = QThread::create([&work] { work.run(); });
    QThreadPool workers;
    if (pool) {
        workers.start([&work] { work.run(); });
    } else {
        thread->setParent(&owner);
        thread->start();
    }

    QElapsedTimer clock;
    clock.start();
    const bool finished = pool ? StuckThreads::waitOrAbandon(workers, bound, StuckThreadError::backgroundWork)
                               : StuckThreads::waitOrAbandon(thread, bound, StuckThreadError::selectionCapture);
    // Generous: only a wait without an end would fail it.
    QVERIFY2(clock.elapsed() < 10 * bound.count(), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished, !blocked);
    QCOMPARE(StuckThreads::anyAbandoned(), abandonedBefore || blocked);
    if (!pool) {
        QCOMPARE(thread->isRunning(), blocked);
        // A running QThread deleted with its parent would end the process.
        QCOMPARE(thread->parent(), blocked ? nullptr : &owner);
    }

    // The log is read from disk, so recording has to be finished first.
    diagnostics.waitForIdle();
    QFile log(diagnostics.failuresFileURL());
    const QJsonArray failures
        = log.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(log.readAll()).array() : QJsonArray();
    if (blocked) {
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first()["domain"].toString(), QStringLiteral("StuckThreadError"));
        QCOMPARE(failures.first()["code"].toInt(),
            pool ? int(StuckThreadError::backgroundWork) : int(StuckThreadError::selectionCapture));
    } else {
        QCOMPARE(failures.size(), 0);
    }

    // The reporter refers to the local diagnostics and must not outlive it.
    StuckThreads::setReporter({});
    // Let the left worker go so the test ends cleanly.
    if (blocked)
        work.release.release();
    workers.waitForDone();
    thread->wait();
    // Without a parent after abandonment or in a pool row; otherwise owner deletes it.
    if (!thread->parent())
        delete thread;
}

QTEST_GUILESS_MAIN(StuckThreadsTest)
#include "tst_stuckthreads.moc"
