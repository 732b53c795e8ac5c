// The application's resident memory with a 2,415-page PDF open: imported through the application as
// a dropped file is, current in the player and shown in the main window, once it idles; also its peak
// while importing. Each round starts from a fresh home in a fresh process (this program again in
// its child mode).
#include "AppBench.h"
#include "PDFBenchBook.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QUrl>

#include <benchmark/benchmark.h>

using namespace lectoria;
using namespace lectoria::bench;

namespace {

const char childFlag[] = "--pdf-child";
constexpr int bookPages = 2415;

int runChild(int argc, char* argv[])
{
    QApplication application(argc, argv);
    LectoriaApp lectoria;
    launch(lectoria);
    if (!waitUntil([&] { return isMainWindowShown(lectoria) && lectoria.appState().library().isLoaded(); }))
        return 1;
    report("launched_rss", statusKilobytes("VmRSS"));
    const qint64 openingAt = monotonicNanoseconds();
    const QUrl book = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
    if (!QCoro::waitFor(lectoria.appState().openDocuments({ book })))
        return 2;
    PlaybackModel& playback = lectoria.appState().playback();
    if (!waitUntil([&] { return playback.pdf() && playback.state() == PlaybackModel::State::ready; }, 300'000))
        return 3;
    report("open_seconds", double(monotonicNanoseconds() - openingAt) / 1e9);
    idleFor(3000);
    report("rss", statusKilobytes("VmRSS"));
    report("peak_rss", statusKilobytes("VmHWM"));
    lectoria.quit();
    return 0;
}

void BM_LargePDFOpen(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString bookPath = folder.filePath(QStringLiteral("book.pdf"));
    writeBook(bookPath, bookPages);

    double rss = 0, peak = 0, launched = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        ChildRun child;
        if (!child.run(applicationEnvironment(home), { QString::fromLatin1(childFlag), bookPath }, {}, 600'000)) {
            state.SkipWithError("the book could not be opened");
            return;
        }
        state.SetIterationTime(child.number("open_seconds"));
        rss = std::max(rss, child.number("rss") / 1024.0);
        peak = std::max(peak, child.number("peak_rss") / 1024.0);
        launched = std::max(launched, child.number("launched_rss") / 1024.0);
    }
    state.counters["open_rss_MB"] = rss;
    state.counters["peak_rss_MB"] = peak;
    state.counters["before_open_rss_MB"] = launched;
}
BENCHMARK(BM_LargePDFOpen)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv); // the book is drawn with fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
