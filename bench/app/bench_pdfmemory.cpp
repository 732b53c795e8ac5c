// A 2,415-page PDF dropped on the application: from the drop to its first page drawn on screen in the
// main window, against evince opening the same file until it settles (the peer, where installed, in
// alternating rounds); when the parallel extraction ended, so that what runs after it shows; the
// resident memory once it idles with the book open, and the peak while importing. Each round starts
// from a fresh home in a fresh process (this program again in its child mode).
#include "AlternatingRounds.h"
#include "AppBench.h"
#include "PDFBenchBook.h"

#include "documents/pdf/PDFLayout.h"
#include "ui/readers/ReaderPDFView.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <csignal>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace lectoria;
using namespace lectoria::bench;

namespace {

const char childFlag[] = "--pdf-child";
constexpr int bookPages = 2415;

// A PDF view of the main window with the pictures of every page it shows.
bool firstPageOnScreen(LectoriaApp& lectoria)
{
    QWidget* main = lectoria.windows().window(LectoriaApp::mainWindowID);
    if (!main)
        return false;
    for (ReaderPDFView* view : main->findChildren<ReaderPDFView*>()) {
        if (!view->isVisible() || !view->isLaidOut())
            continue;
        const auto [first, last]
            = view->pageStack().pagesBetween(view->scrollY(), view->scrollY() + view->clipHeight());
        bool drawn = first < last;
        for (qint64 page = first; drawn && page < last; ++page)
            drawn = view->renderCache().isCurrent(page);
        if (drawn)
            return true;
    }
    return false;
}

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
    qint64 firstPageAt = 0;
    // The extraction ends when its pool last ran more than one thread: what follows is the import's
    // single-threaded tail, then the reading's preparation and the reader's opening.
    qint64 extractedAt = 0;
    const QThreadPool* extraction = PDFLayout::extractionPool();
    // Looked at between events, so that the moment the pictures arrive is seen even while the
    // import's own wait still runs.
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (firstPageAt != 0)
            return;
        if (extraction->activeThreadCount() > 1)
            extractedAt = monotonicNanoseconds();
        if (firstPageOnScreen(lectoria))
            firstPageAt = monotonicNanoseconds();
    });
    watch.start(1);
    if (!QCoro::waitFor(lectoria.appState().openDocuments({ book })))
        return 2;
    PlaybackModel& playback = lectoria.appState().playback();
    if (!waitUntil([&] { return playback.pdf() && playback.state() == PlaybackModel::State::ready; }, 300'000))
        return 3;
    report("open_seconds", double(monotonicNanoseconds() - openingAt) / 1e9);
    if (!waitUntil([&] { return firstPageAt != 0; }, 60'000))
        return 4;
    watch.stop();
    report("first_page_seconds", double(firstPageAt - openingAt) / 1e9);
    report("extraction_seconds", double(extractedAt - openingAt) / 1e9);
    idleFor(3000);
    report("rss", statusKilobytes("VmRSS"));
    report("peak_rss", statusKilobytes("VmHWM"));
    lectoria.quit();
    return 0;
}

// The CPU ticks a process has used so far; -1 once it is gone.
qint64 cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// evince started on the file in a home of its own: seconds from its start to the last moment it
// used the processor before a second of quiet, by which it has shown the first page. 0 on failure.
double evinceSettledSeconds(const QString& evince, const QString& book)
{
    QTemporaryDir home;
    const QProcessEnvironment environment = applicationEnvironment(home);
    std::vector<QByteArray> variables;
    for (const QString& entry : environment.toStringList())
        variables.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : variables)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray program = QFile::encodeName(evince);
    QByteArray file = QFile::encodeName(book);
    char* argv[] = { program.data(), file.data(), nullptr };
    const qint64 startedAt = monotonicNanoseconds();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    if (child < 0)
        return 0;
    qint64 ticks = 0;
    qint64 lastBusyAt = startedAt;
    while (monotonicNanoseconds() - lastBusyAt < 1'000'000'000 && monotonicNanoseconds() - startedAt < 120'000'000'000) {
        ::usleep(2000);
        const qint64 now = cpuTicks(child);
        if (now < 0)
            break;
        if (now > ticks) {
            ticks = now;
            lastBusyAt = monotonicNanoseconds();
        }
    }
    const bool running = cpuTicks(child) >= 0;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return running && ticks > 0 ? double(lastBusyAt - startedAt) / 1e9 : 0;
}

void BM_LargePDFOpen(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString bookPath = folder.filePath(QStringLiteral("book.pdf"));
    writeBook(bookPath, bookPages);
    const QString evince = hasDesktopSession() || !qEnvironmentVariableIsEmpty("DISPLAY")
        ? QStandardPaths::findExecutable(QStringLiteral("evince"))
        : QString();

    double rss = 0, peak = 0, launched = 0;
    std::vector<double> firstPage, extraction, peer, ratio, afterExtraction;
    for (auto _ : state) {
        QTemporaryDir home;
        ChildRun child;
        if (!child.run(applicationEnvironment(home), { QString::fromLatin1(childFlag), bookPath }, {}, 600'000)) {
            state.SkipWithError("the book could not be opened");
            return;
        }
        state.SetIterationTime(child.number("open_seconds"));
        firstPage.push_back(child.number("first_page_seconds"));
        extraction.push_back(child.number("extraction_seconds"));
        afterExtraction.push_back(firstPage.back() - extraction.back());
        if (!evince.isEmpty()) {
            const double settled = evinceSettledSeconds(evince, bookPath);
            if (settled > 0) {
                peer.push_back(settled);
                ratio.push_back(firstPage.back() / settled);
            }
        }
        rss = std::max(rss, child.number("rss") / 1024.0);
        peak = std::max(peak, child.number("peak_rss") / 1024.0);
        launched = std::max(launched, child.number("launched_rss") / 1024.0);
    }
    state.counters["first_page_s"] = median(firstPage);
    state.counters["extraction_s"] = median(extraction);
    state.counters["after_extraction_s"] = median(afterExtraction);
    if (!peer.empty()) {
        state.counters["evince_settled_s"] = median(peer);
        state.counters["evince_ratio"] = median(ratio);
    }
    state.counters["open_rss_MB"] = rss;
    state.counters["peak_rss_MB"] = peak;
    state.counters["before_open_rss_MB"] = launched;
}
BENCHMARK(BM_LargePDFOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
