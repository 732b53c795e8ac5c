#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFReadingTextBuilder.h"

#include "PDFBenchBook.h"
#include "TaskRunner.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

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

template <typename Work> double secondsOf(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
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

// The machine's load drifts between the two benchmarks; rounds that alternate them give a fairer ratio.
void printAlternatingRatio(int rounds)
{
    std::vector<double> tool;
    std::vector<double> ours;
    for (int round = 0; round < rounds; ++round) {
        tool.push_back(secondsOf(runPdftotext));
        ours.push_back(secondsOf([] { benchmark::DoNotOptimize(import()); }));
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("alternating rounds: %d, median wall time import %.3f s, pdftotext %.3f s, ratio %.2f\n", rounds,
        median(ours), median(tool), median(ours) / median(tool));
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
