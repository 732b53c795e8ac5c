#include "base/WorkerThreads.h"

#include <QThread>

#include <atomic>

namespace lectoria::WorkerThreads {

namespace {

std::atomic<Preparation> g_preparation { nullptr };
thread_local bool t_prepared = false;

} // namespace

void setPreparation(Preparation preparation)
{
    g_preparation.store(preparation);
}

void prepareCurrent()
{
    if (t_prepared)
        return;
    // Until there is a preparation, a thread stays unprepared and is prepared by its next work.
    if (const Preparation preparation = g_preparation.load()) {
        t_prepared = true;
        preparation();
    }
}

void prepareOnStart(QThread& thread)
{
    // Emitted on the new thread itself; the direct connection runs the preparation there.
    QObject::connect(&thread, &QThread::started, &thread, &prepareCurrent, Qt::DirectConnection);
}

} // namespace lectoria::WorkerThreads
