/*
 * Ties one pending-reports folder to the crash handler, the hang watchdog and Diagnostics. start()
 * first stores the reports already in that folder, then installs the handler and starts the
 * watchdog with the same folder and identity; without a folder it sets up neither.
 */
#include "app/CrashReporting.h"

#include "app/Diagnostics.h"
#include "base/AppError.h"
#include "platform/PlatformInfo.h"
#include "platform/crash/CrashHandler.h"
#include "platform/crash/HangWatchdog.h"

namespace lectoria {

CrashReporting::CrashReporting(Diagnostics& diagnostics)
    : m_diagnostics(diagnostics)
{
}

CrashReporting::~CrashReporting() = default;

void CrashReporting::start()
{
    QString pendingFolder;
    try {
        pendingFolder = m_diagnostics.pendingReportsFolder();
    } catch (const AppError&) {
        return; // nowhere to keep reports
    }
    m_diagnostics.storePendingReports(pendingFolder);

    const crash::ReportIdentity identity {
        appVersionString().value_or(QStringLiteral("Unknown")),
        PlatformInfo::operatingSystemVersionString(),
    };
    crash::CrashHandler::install(pendingFolder, identity);

    // The callback captures this pointer and not the CrashReporting object, so Diagnostics must
    // outlive the watchdog.
    Diagnostics* diagnostics = &m_diagnostics;
    m_watchdog = std::make_unique<crash::HangWatchdog>(crash::HangWatchdog::Options {
        pendingFolder,
        identity,
        std::chrono::seconds(2),
        [diagnostics, pendingFolder] { diagnostics->storePendingReports(pendingFolder); },
    });
    m_watchdog->start();
}

} // namespace lectoria
