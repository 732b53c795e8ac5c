#pragma once

#include "base/AppError.h"

#include <chrono>
#include <functional>

class QThread;
class QThreadPool;

// Quitting must end even when a worker is blocked for good (a call into another application that never
// answers, a fault). The last wait for a worker is bounded; a worker still running then is left to the
// process's end and its failure logged.
namespace lectoria::StuckThreads {

// The failure logged for a worker left running; its code says which.
class StuckThreadError : public AppError {
public:
    enum Worker {
        selectionCapture = 1,
        backgroundWork = 2,
        pdfDrawing = 3,
    };
    explicit StuckThreadError(Worker worker);
    static inline const QString domainName = QStringLiteral("StuckThreadError");
};

// Takes each failure; the application installs the failure log here. Any thread.
void setReporter(std::function<void(const AppError&)> reporter);

// Waits at most `timeout` for `thread` to finish (asking it to is the caller's part). When it has not,
// the thread is unparented and never deleted (a running QThread must not be), its object and whatever
// runs on it are left to the process's end, and the failure is reported. True when it finished.
bool waitOrAbandon(QThread* thread, std::chrono::milliseconds timeout, StuckThreadError::Worker worker);
// The same for a pool's queued and running work.
bool waitOrAbandon(QThreadPool& pool, std::chrono::milliseconds timeout, StuckThreadError::Worker worker);

// Whether any worker was left running. The process must then end without destroying the objects such
// a worker may still use (the application object, which would also wait for the pools for ever).
bool anyAbandoned();

} // namespace lectoria::StuckThreads
