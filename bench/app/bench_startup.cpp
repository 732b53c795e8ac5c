// From process start to the main window shown, with a library of 1,000 readings, and the resident
// memory once the application idles. Each round starts a fresh process: this program again in its
// child mode, which starts the application as the lectoria program does.
#include "AppBench.h"
#include "LibraryFixture.h"

#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

#include <benchmark/benchmark.h>

using namespace lectoria;
using namespace lectoria::bench;

namespace {

const char childFlag[] = "--startup-child";

// The application as the program starts it; reports the moment the main window was shown and,
// after two seconds of idling, the resident memory.
int runChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    LectoriaApp lectoria;
    launch(lectoria);
    const bool shown
        = waitUntil([&] { return isMainWindowShown(lectoria) && lectoria.appState().library().isLoaded(); });
    const qint64 shownAt = monotonicNanoseconds();
    if (!shown || lectoria.appState().library().items().size() != 1000)
        return 1;
    report("shown", shownAt);
    idleFor(2000);
    report("rss", statusKilobytes("VmRSS"));
    lectoria.quit();
    return 0;
}

void BM_StartupToMainWindow(benchmark::State& state)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = applicationEnvironment(home);
    qputenv("XDG_DATA_HOME", environment.value(QStringLiteral("XDG_DATA_HOME")).toUtf8());
    {
        LibraryStorage storage;
        storage.saveIndex(libraryOf(1000));
    }

    double rssMegabytes = 0;
    for (auto _ : state) {
        ChildRun child;
        if (!child.run(environment, { QString::fromLatin1(childFlag) })) {
            state.SkipWithError("the application did not start");
            return;
        }
        rssMegabytes = child.number("rss") / 1024.0;
        state.SetIterationTime(double(child.values.value("shown").toLongLong() - child.startedAt) / 1e9);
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
