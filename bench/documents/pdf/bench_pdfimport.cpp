// The PDF import against pdftotext on books of 12, 403 and 2,415 pages: wall time, CPU time and peak
// memory of whole processes, the two programs run in turn on the same file in the same run, so that
// a drift of the machine's load touches both. The import runs in a process of its own
// (pdfimport_child, beside this program), as pdftotext does, and is measured the same way: wait4's
// resource use of the finished process. BM_ImportAgainstPdftotext is a user's second import in the
// books' language, with the word lists the first one left in the cache; BM_FirstImportAgainstPdftotext
// is the first, with none.
#include "AlternatingRounds.h"
#include "PDFBenchBook.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lectoria;

namespace {

struct ProcessCost {
    double wall = 0; // seconds
    double cpu = 0; // user and system seconds
    double peakMB = 0; // the process's largest resident size
};

// Runs a program to its end with its output thrown away; with `cacheHome` as its XDG_CACHE_HOME.
ProcessCost runProcess(
    const QByteArray& program, const QList<QByteArray>& arguments, const QByteArray& cacheHome = QByteArray())
{
    std::vector<QByteArray> environment;
    for (char** variable = environ; *variable; ++variable)
        if (cacheHome.isEmpty() || !QByteArray(*variable).startsWith("XDG_CACHE_HOME="))
            environment.emplace_back(*variable);
    if (!cacheHome.isEmpty())
        environment.push_back("XDG_CACHE_HOME=" + cacheHome);
    std::vector<char*> envp;
    for (QByteArray& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage { };
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return { double(timer.nsecsElapsed()) / 1e9, seconds(usage.ru_utime) + seconds(usage.ru_stime),
        double(usage.ru_maxrss) / 1024 };
}

QByteArray childPath;
QByteArray pdftotextPath;
std::map<int, QString> books; // by page count

const QString& bookOf(int pages, const QTemporaryDir& folder)
{
    auto& path = books[pages];
    if (path.isEmpty()) {
        path = folder.filePath(QStringLiteral("book-%1.pdf").arg(pages));
        bench::writeBook(path, pages);
    }
    return path;
}

QTemporaryDir* bookFolder = nullptr;

// Imports the book of state.range(0) pages, each round beside pdftotext; with `firstImport`, each
// round from a cache with no word lists.
void importAgainstPdftotext(benchmark::State& state, bool firstImport)
{
    const int pages = static_cast<int>(state.range(0));
    const QByteArray path = QFile::encodeName(bookOf(pages, *bookFolder));
    const QString emptyCache = bookFolder->filePath(QStringLiteral("empty-cache"));
    std::vector<double> ourWall, ourCPU, ourPeak, toolWall, toolCPU, toolPeak, cpuRatio, peakRatio, wallRatio;
    for (auto _ : state) {
        if (firstImport) {
            QDir(emptyCache).removeRecursively();
            QDir().mkpath(emptyCache);
        }
        const ProcessCost tool = runProcess(pdftotextPath, { path, "/dev/null" });
        const ProcessCost ours
            = runProcess(childPath, { path }, firstImport ? QFile::encodeName(emptyCache) : QByteArray());
        if (tool.wall == 0 || ours.wall == 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(ours.wall);
        ourWall.push_back(ours.wall);
        ourCPU.push_back(ours.cpu);
        ourPeak.push_back(ours.peakMB);
        toolWall.push_back(tool.wall);
        toolCPU.push_back(tool.cpu);
        toolPeak.push_back(tool.peakMB);
        // Ratios pair by pair, so that a change of the machine's speed between pairs cancels out.
        wallRatio.push_back(ours.wall / tool.wall);
        cpuRatio.push_back(ours.cpu / tool.cpu);
        peakRatio.push_back(ours.peakMB / tool.peakMB);
    }
    state.counters["import_cpu_s"] = bench::median(ourCPU);
    state.counters["import_peak_MB"] = bench::median(ourPeak);
    state.counters["pdftotext_wall_s"] = bench::median(toolWall);
    state.counters["pdftotext_cpu_s"] = bench::median(toolCPU);
    state.counters["pdftotext_peak_MB"] = bench::median(toolPeak);
    state.counters["wall_ratio"] = bench::median(wallRatio);
    state.counters["cpu_ratio"] = bench::median(cpuRatio);
    state.counters["peak_ratio"] = bench::median(peakRatio);
}

void BM_ImportAgainstPdftotext(benchmark::State& state)
{
    importAgainstPdftotext(state, false);
}

void BM_FirstImportAgainstPdftotext(benchmark::State& state)
{
    importAgainstPdftotext(state, true);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the books are drawn with fonts
    // Writes a book of the given pages, for measuring with other tools.
    if (argc == 4 && qstrcmp(argv[1], "--write") == 0) {
        bench::writeBook(QString::fromLocal8Bit(argv[3]), QByteArray(argv[2]).toInt());
        return 0;
    }

    childPath = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/pdfimport_child"));
    pdftotextPath = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("pdftotext")));
    if (pdftotextPath.isEmpty()) {
        std::fprintf(stderr, "pdftotext is not installed (poppler-utils)\n");
        return 1;
    }
    QTemporaryDir folder;
    bookFolder = &folder;
    // The imports run as a user's second import does: with the word lists of the books' language
    // that the first one left in the cache, here a folder of the run's own. They are written by a
    // child, for a child's peak memory counts what its parent held when it was forked.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
    if (runProcess(childPath, { "--word-lists" }).wall == 0) {
        std::fprintf(stderr, "the word lists could not be written\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    for (const int pages : { 12, 403, 2415 })
        benchmark::RegisterBenchmark("BM_ImportAgainstPdftotext", BM_ImportAgainstPdftotext)
            ->Arg(pages)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(pages > 1000 ? 5 : 7);
    for (const int pages : { 12, 403 })
        benchmark::RegisterBenchmark("BM_FirstImportAgainstPdftotext", BM_FirstImportAgainstPdftotext)
            ->Arg(pages)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(7);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
