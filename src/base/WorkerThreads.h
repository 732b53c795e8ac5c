#pragma once

// What every thread that runs the process's background work (the thread pools, the renderers) does
// once before its first piece of work: the crash handler installs it, so that a crash on such a
// thread is reported as one on the GUI thread is. Any thread.
namespace lectoria::WorkerThreads {

using Preparation = void (*)();

// Replaces the preparation; threads already prepared are not prepared again.
void setPreparation(Preparation preparation);
// Runs the preparation on the calling thread, the first time only. Cheap after that.
void prepareCurrent();

} // namespace lectoria::WorkerThreads
