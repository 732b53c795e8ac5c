#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFReadingTextBuilder.h"

#include "AlternatingRounds.h"
#include "PDFBenchBook.h"
#include "TaskRunner.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace lectoria;

namespace {

QString bookPath;

void runPdftotext()
{
    QProcess::execute(QStringLiteral("pdftotext"), { bookPath, QStringLiteral("/dev/null") });
}

// The whole import: parallel extraction, running lines, hyphen decisions, reading text and map.
PDFReadingText import()
{
    const PDFImport::Result result = test::run(PDFImport::run(QUrl::fromLocalFile(bookPath)));
    return PDFReadingTextBuilder::build(result.layout, {});
}

void BM_Pdftotext(benchmark::State& state)
{
    for (auto _ : state)
        runPdftotext();
}

void BM_Import(benchmark::State& state)
{
    qsizetype length = 0;
    for (auto _ : state) {
        const PDFReadingText reading = import();
        length = reading.text.size();
        benchmark::DoNotOptimize(reading);
    }
    state.counters["readingTextUnits"] = static_cast<double>(length);
    state.counters["workers"] = QThread::idealThreadCount();
}

void printAlternatingRatio(int rounds)
{
    const auto [tool, ours]
        = bench::alternatingMedians(rounds, runPdftotext, [] { benchmark::DoNotOptimize(import()); });
    std::printf("alternating rounds: %d, median wall time import %.3f s, pdftotext %.3f s, ratio %.2f\n", rounds, ours,
        tool, ours / tool);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    bookPath = dir.filePath(QStringLiteral("book.pdf"));
    bench::writeBook(bookPath);

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_Pdftotext/500pages", BM_Pdftotext)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3);
    benchmark::RegisterBenchmark("BM_Import/500pages", BM_Import)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printAlternatingRatio(7);
    return 0;
}
