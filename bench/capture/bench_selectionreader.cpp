// Reading another application's selection, way by way. Needs an X display with its accessibility
// bus; run it inside the test session:
//   bash scripts/test-session.sh bash scripts/bench.sh bench_selectionreader
#include "CaptureTargetProcess.h"
#include "TaskRunner.h"
#include "capture/SelectionReader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>

using namespace lectoria;

namespace {

const QString selection = QStringLiteral("  The selected words  ");

// One target per benchmark: the one whose window is active is the one read.
std::unique_ptr<test::CaptureTargetProcess> startTarget(benchmark::State& state, const QString& mode)
{
    if (!SelectionReader::isSupported()) {
        state.SkipWithError("needs an X11 display: run inside scripts/test-session.sh");
        return nullptr;
    }
    auto target = std::make_unique<test::CaptureTargetProcess>();
    if (!target->start(mode)) {
        state.SkipWithError("capture_target did not start or reach the accessibility bus");
        return nullptr;
    }
    return target;
}

void measure(benchmark::State& state, const QString& mode, bool freshUserClipboard)
{
    const auto target = startTarget(state, mode);
    if (!target)
        return;
    std::vector<double> times;
    for (auto _ : state) {
        if (freshUserClipboard) {
            // The user copied something since the last capture: the clipboard is saved from its owner.
            state.PauseTiming();
            QGuiApplication::clipboard()->setText(QStringLiteral("user's clipboard %1").arg(times.size()));
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> text
            = test::run(SelectionReader::shared().readSelectedTextFromProcess(target->pid()));
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (text != selection) {
            state.SkipWithError("the selection was not read");
            return;
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
}

// Way 1: the focused element's selected text through AT-SPI.
void BM_ReadThroughAccessibility(benchmark::State& state)
{
    measure(state, QStringLiteral("accessible"), false);
}

// Way 2: the Copy menu item pressed through AT-SPI, the clipboard saved, read and restored.
void BM_ReadThroughCopyMenuItem(benchmark::State& state)
{
    measure(state, QStringLiteral("opaque"), true);
}

} // namespace

BENCHMARK(BM_ReadThroughAccessibility)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadThroughCopyMenuItem)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
