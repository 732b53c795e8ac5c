#pragma once

#include <utility>

class QThread;

// What every thread that runs the process's background work (the thread pools, the renderers, the
// threads of their own: capture, document conversion) does once before its first piece of work: the
// crash handler installs it, so that a crash on such a thread is reported as one on the GUI thread
// is. Any thread.
namespace lectoria::WorkerThreads {

using Preparation = void (*)();

// Replaces the preparation; threads already prepared are not prepared again.
void setPreparation(Preparation preparation);
// Runs the preparation on the calling thread, the first time only. Cheap after that.
void prepareCurrent();

// `work` that prepares the thread it runs on first: what is handed to a pool's `start`,
// `QtConcurrent::run` or a `std::thread`.
template <typename Work> auto prepared(Work work)
{
    return [work = std::move(work)]() mutable -> decltype(auto) {
        prepareCurrent();
        return work();
    };
}

// The thread prepares itself as it starts, before its event loop runs anything.
void prepareOnStart(QThread& thread);

} // namespace lectoria::WorkerThreads
