// From process start to the main window shown, with a library of 1,000 readings, and the resident
// memory once the application idles. Each round starts a fresh process: this program again in its
// child mode, which starts the application as the lectoria program does.
#include "app/AppState.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"
#include "shell/ApplicationWindows.h"
#include "shell/LectoriaApp.h"

#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <ctime>

using namespace lectoria;

namespace {

const char childFlag[] = "--startup-child";

qint64 monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The application as the program starts it; prints the moment the main window was shown and,
// after two seconds of idling, the resident memory.
int runChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lectoria"));
    QApplication::setQuitOnLastWindowClosed(false);
    LectoriaApp lectoria;
    AppDelegate::LaunchSteps launch;
    launch.applyAppearance = &LectoriaApp::applyDarkAppearance;
    lectoria.finishLaunching(launch);
    const bool shown = QTest::qWaitFor(
        [&] {
            QWidget* main = lectoria.windows().window(LectoriaApp::mainWindowID);
            return main && main->isVisible() && main->windowHandle() && main->windowHandle()->isExposed()
                && lectoria.appState().library().isLoaded();
        },
        30'000);
    const qint64 shownAt = monotonicNanoseconds();
    if (!shown || lectoria.appState().library().items().size() != 1000)
        return 1;
    std::printf("shown %lld\n", static_cast<long long>(shownAt));
    std::fflush(stdout);
    QTest::qWait(2000);
    std::printf("rss %lld\n", static_cast<long long>(residentKilobytes()));
    std::fflush(stdout);
    lectoria.quit();
    return 0;
}

void BM_StartupToMainWindow(benchmark::State& state)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    qputenv("XDG_DATA_HOME", environment.value(QStringLiteral("XDG_DATA_HOME")).toUtf8());
    {
        LibraryStorage storage;
        storage.saveIndex(libraryOf(1000));
    }

    double rssMegabytes = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 started = monotonicNanoseconds();
        child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(childFlag) });
        if (!child.waitForFinished(60'000) || child.exitCode() != 0) {
            state.SkipWithError("the application did not start");
            return;
        }
        qint64 shownAt = 0;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("shown "))
                shownAt = line.mid(6).toLongLong();
            else if (line.startsWith("rss "))
                rssMegabytes = line.mid(4).toDouble() / 1024.0;
        }
        state.SetIterationTime(static_cast<double>(shownAt - started) / 1e9);
    }
    state.counters["idle_rss_MB"] = rssMegabytes;
}
BENCHMARK(BM_StartupToMainWindow)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
