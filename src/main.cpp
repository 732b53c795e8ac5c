#include "app/CrashReporting.h"
#include "app/Diagnostics.h"
#include "base/StuckThreads.h"
#include "capture/ReadSelectionClient.h"
#include "capture/SelectionReader.h"
#include "platform/TerminationSignals.h"
#include "platform/WaylandSession.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/x11/X11DisplayLoss.h"
#include "shell/CommandLine.h"
#include "shell/LectoriaApp.h"
#include "ui/readers/PDFRenderWorker.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace lectoria;

namespace {

// How long quitting waits for background work still running before leaving it to the process's end.
constexpr std::chrono::milliseconds backgroundWorkTimeout { 2000 };
// How long writing the failure log may take then.
constexpr std::chrono::milliseconds failureLogTimeout { 2000 };

// The application from launch to quit; when it returns, the library and the reading position are saved.
int runApplication(SingleInstance& instance, const QStringList& urls)
{
    CrashReporting crashReporting(Diagnostics::shared());
    LectoriaApp lectoria;

    // The session ended under it (the compositor or the X server went away): a quit like any other.
    X11DisplayLoss::install(&lectoria, [&lectoria] { lectoria.displayLost(); });

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &lectoria, [&lectoria] { lectoria.quit(); });
    // A quit that does not come through the application's own command (the session ending).
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &lectoria,
        [&lectoria] { lectoria.delegate().applicationWillTerminate(); });

    QObject::connect(&instance, &SingleInstance::messageReceived, &lectoria,
        [&lectoria](const QByteArray& message) { lectoria.handleLaterStartMessage(message); });

    AppDelegate::LaunchSteps launch;
    launch.applyAppearance = &LectoriaApp::applyDarkAppearance;
    launch.subscribeDiagnostics = [&crashReporting] { crashReporting.start(); };
    lectoria.finishLaunching(launch);
    SelectionReader::shared().followFocus();
    if (!urls.isEmpty())
        AppDelegate::handleOpenedURLs(urls);

    const int status = QApplication::exec();
    // Not ended as if all had been kept.
    if (const std::optional<QString>& failure = lectoria.appState().librarySaveFailureAtQuit()) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // Answered here, without windows and without asking a running Lectoria: the help, the version,
    // and `lectoria --read-selection`, by which the desktop's Read Selected Text entry hands the
    // selection to the running Lectoria.
    QStringList given;
    for (int index = 1; index < argc; ++index)
        given.append(QString::fromLocal8Bit(argv[index]));
    switch (CommandLine::action(given)) {
    case CommandLine::Action::help:
        std::fputs(CommandLine::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs(CommandLine::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::readSelection: {
        QCoreApplication client(argc, argv);
        return ReadSelectionClient::run();
    }
    case CommandLine::Action::run:
        break;
    }

    // On a Wayland session the windows go to XWayland (see WaylandSession::PlatformArguments).
    WaylandSession::PlatformArguments platform(argc, argv);
    QApplication application(platform.argc(), platform.argv());
    QApplication::setApplicationName(QStringLiteral("Lectoria"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::version));
    QApplication::setDesktopFileName(QString::fromUtf8(BuildConfig::appID));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());

    QStringList urls;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        if (!argument.startsWith(u'-'))
            urls.append(argument);
    }

    // A later start hands its URLs (or its wish to see the window) to the running one and ends.
    SingleInstance instance(QStringLiteral("lectoria"));
    const SingleInstance::Role role = instance.start();
    if (role == SingleInstance::Role::secondary) {
        if (instance.send(LectoriaApp::laterStartMessage(urls)))
            return 0;
        std::fprintf(stderr, "Lectoria is already running but did not answer within %lld seconds.\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::seconds>(SingleInstance::peerTimeout).count()));
        return 1;
    }
    if (role == SingleInstance::Role::unavailable)
        std::fputs("Lectoria found no private folder for its lock; this start runs on its own.\n", stderr);

    StuckThreads::setReporter([](const AppError& failure) { Diagnostics::shared().record(failure); });
    const int status = runApplication(instance, urls);
    // A worker blocked for good must not hold the quit: the application object would wait for the pools
    // for ever, and a worker left running may still use what its destruction would take away.
    SelectionReader::stopShared();
    const QDeadlineTimer deadline(backgroundWorkTimeout);
    StuckThreads::waitOrAbandon(
        *QThreadPool::globalInstance(), backgroundWorkTimeout, StuckThreads::StuckThreadError::backgroundWork);
    // The readers' pages stop drawing once their views are gone; one that does not is left running too.
    StuckThreads::waitOrAbandon(PDFRenderWorker::threads(), std::chrono::milliseconds(deadline.remainingTime()),
        StuckThreads::StuckThreadError::pdfDrawing);
    if (StuckThreads::anyAbandoned()) {
        Diagnostics::shared().waitForIdle(failureLogTimeout);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
