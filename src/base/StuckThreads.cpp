/*
 * Bounds the wait for a thread or a pool; when the time runs out, a process-wide flag is set and
 * the failure goes to the installed reporter. The flag is never cleared.
 */
#include "base/StuckThreads.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace lectoria::StuckThreads {

namespace {

QMutex reporterMutex;
// Built on first use, so it is ready however early setReporter is called. Callers hold
// reporterMutex while they use the reference.
std::function<void(const AppError&)>& reporterFunction()
{
    static std::function<void(const AppError&)> reporter;
    return reporter;
}
std::atomic<bool> abandoned { false };

void abandon(StuckThreadError::Worker worker)
{
    abandoned = true;
    std::function<void(const AppError&)> reporter;
    {
        // Copied under the lock but called after it is released, so a reporter may itself call
        // setReporter without deadlock.
        QMutexLocker lock(&reporterMutex);
        reporter = reporterFunction();
    }
    if (reporter)
        reporter(StuckThreadError(worker));
}

} // namespace

StuckThreadError::StuckThreadError(Worker worker)
    : AppError(domainName, worker, QStringLiteral("A worker thread did not finish in time and was left running."))
{
}

void setReporter(std::function<void(const AppError&)> reporter)
{
    QMutexLocker lock(&reporterMutex);
    reporterFunction() = std::move(reporter);
}

bool waitOrAbandon(QThread* thread, std::chrono::milliseconds timeout, StuckThreadError::Worker worker)
{
    // A null thread counts as finished.
    if (!thread || thread->wait(QDeadlineTimer(timeout)))
        return true;
    // Its parent would delete it with itself.
    thread->setParent(nullptr);
    abandon(worker);
    return false;
}

bool waitOrAbandon(QThreadPool& pool, std::chrono::milliseconds timeout, StuckThreadError::Worker worker)
{
    if (pool.waitForDone(static_cast<int>(timeout.count())))
        return true;
    abandon(worker);
    return false;
}

bool anyAbandoned()
{
    return abandoned;
}

} // namespace lectoria::StuckThreads
