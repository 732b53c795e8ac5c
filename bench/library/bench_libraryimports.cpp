#include "documents/pdf/PDFImport.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

#include "PDFBenchBook.h"
#include "TaskRunner.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lectoria;

namespace {

QString bookPath;
LibraryStore* store = nullptr;

// The analysis alone: extraction, running lines, hyphen decisions.
void analyse()
{
    benchmark::DoNotOptimize(test::run(PDFImport::run(QUrl::fromLocalFile(bookPath))));
}

// The library's import of the same book: the analysis, the reading text built and measured, the
// running-line examples, the PDF copied and its layout written, the index saved.
void import()
{
    benchmark::DoNotOptimize(test::run(store->importPDF(QUrl::fromLocalFile(bookPath))));
    // The index save queued last is part of the import's cost.
    test::run(store->storage().run([] { return true; }));
}

template <typename Work> double secondsOf(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_PDFImportAlone(benchmark::State& state)
{
    for (auto _ : state)
        analyse();
}

void BM_LibraryImportPDF(benchmark::State& state)
{
    for (auto _ : state)
        import();
}

// The machine's load drifts between two benchmarks; rounds that alternate them give a fairer ratio.
void printAlternatingRatio(int rounds)
{
    std::vector<double> alone;
    std::vector<double> library;
    for (int round = 0; round < rounds; ++round) {
        alone.push_back(secondsOf(analyse));
        library.push_back(secondsOf(import));
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("alternating rounds: %d, median wall time library import %.3f s, PDFImport::run %.3f s, ratio %.3f\n",
        rounds, median(library), median(alone), median(library) / median(alone));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QGuiApplication app(argc, argv);
    bookPath = home.filePath(QStringLiteral("book.pdf"));
    bench::writeBook(bookPath);
    LibraryStore library;
    test::run([&library]() -> QCoro::Task<bool> {
        co_await library.load();
        co_return true;
    }());
    store = &library;

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_PDFImportAlone/500pages", BM_PDFImportAlone)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3);
    benchmark::RegisterBenchmark("BM_LibraryImportPDF/500pages", BM_LibraryImportPDF)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printAlternatingRatio(7);
    return 0;
}
