#include "documents/pdf/PDFImport.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

#include "AlternatingRounds.h"
#include "PDFBenchBook.h"
#include "TaskRunner.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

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

void printAlternatingRatio(int rounds)
{
    const auto [alone, library] = bench::alternatingMedians(rounds, analyse, import);
    std::printf("alternating rounds: %d, median wall time library import %.3f s, PDFImport::run %.3f s, ratio %.3f\n",
        rounds, library, alone, library / alone);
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
