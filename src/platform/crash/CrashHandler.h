#pragma once

#include "platform/crash/PendingReport.h"

#include <QString>

namespace lectoria::crash {

// The process's crash handler: on SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP or std::terminate it
// writes a pending report with the crashing thread's backtrace into the pending folder, then hands the
// signal to whatever handled it before (by default the process dies with it). The handler runs on an
// alternate stack, so a stack overflow is reported too: the installing thread gets one at once, and
// every worker thread before its first work (WorkerThreads). It does only async-signal-safe work:
// everything it writes besides the signal and the frames is prepared here.
class CrashHandler {
public:
    // Installs once per process (later calls do nothing and return false). Call from the main thread,
    // which gets the alternate stack. False when the pending folder cannot be made.
    static bool install(const QString& pendingFolder, const ReportIdentity& identity);
    static bool isInstalled();
    // The pending file this process writes when it crashes; empty before install.
    static QString pendingFilePath();
};

} // namespace lectoria::crash
