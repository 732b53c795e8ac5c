#pragma once

#include <memory>

namespace lectoria {

class Diagnostics;
namespace crash {
class HangWatchdog;
}

// The crash and hang reporting of one application run, set up by the application's main() alone (tests
// and tools never install it): stores what a crash or hang of an earlier run left behind, installs the
// crash handler and starts the GUI thread's watchdog, whose hangs are stored as soon as they end.
class CrashReporting {
public:
    explicit CrashReporting(Diagnostics& diagnostics);
    ~CrashReporting();
    CrashReporting(const CrashReporting&) = delete;
    CrashReporting& operator=(const CrashReporting&) = delete;

    // On the GUI thread, once the application object exists and before its event loop runs.
    void start();

private:
    Diagnostics& m_diagnostics;
    std::unique_ptr<crash::HangWatchdog> m_watchdog;
};

} // namespace lectoria
