#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFReadingTextBuilder.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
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

constexpr int pageCount = 500;
constexpr int linesPerPage = 40;

// A book: a running title, forty lines of prose with an occasional hyphenated line end, a page number.
void writeBook(const QString& path)
{
    static const QStringList words { "morning", "light", "came", "slowly", "over", "the", "hills", "and", "village",
        "woke", "to", "sound", "of", "bells", "she", "walked", "along", "river", "reading", "letter", "again", "its",
        "words", "were", "simple", "yet", "they", "carried", "weight", "could", "not", "name", "tomorrow", "everything",
        "changes", "corner", "was", "already", "open", "smell", "bread", "drifted", "into", "street" };
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(10);
    painter.setFont(font);
    quint32 seed = 7;
    const auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    for (int p = 0; p < pageCount; ++p) {
        if (p > 0)
            writer.newPage();
        painter.drawText(QPointF(60, 40), QStringLiteral("The Book of Quiet Mornings"));
        for (int l = 0; l < linesPerPage; ++l) {
            QString line;
            while (line.size() < 70)
                line += words[static_cast<qsizetype>(next() % words.size())] + u' ';
            line = line.trimmed();
            if (l % 9 == 4)
                line += QStringLiteral(" contin-");
            else if (l % 9 == 5)
                line.prepend(QStringLiteral("ued "));
            painter.drawText(QPointF(60, 70 + 18.0 * l), line);
        }
        painter.drawText(QPointF(290, 800), QString::number(p + 1));
    }
}

template <typename T> T runOnEventLoop(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto driver = [&]() -> QCoro::Task<void> {
        value = co_await std::move(task);
        loop.quit();
    };
    auto running = driver();
    if (!value)
        loop.exec();
    return std::move(*value);
}

QString bookPath;

void runPdftotext()
{
    QProcess::execute(QStringLiteral("pdftotext"), { bookPath, QStringLiteral("/dev/null") });
}

// The whole import: parallel extraction, running lines, hyphen decisions, reading text and map.
PDFReadingText import()
{
    const PDFImport::Result result = runOnEventLoop(PDFImport::run(QUrl::fromLocalFile(bookPath)));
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
    writeBook(bookPath);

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
