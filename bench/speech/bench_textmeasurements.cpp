/*
 * Times constructing TextMeasurements over generated prose of 2 and 4 million characters. Items
 * processed are characters, so the two rates can be compared directly.
 */
#include "speech/TextMeasurements.h"

#include "BenchTexts.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace lectoria;

namespace {

void BM_TextMeasurements(benchmark::State& state)
{
    const QString text = bench::englishText(state.range(0));
    for (auto _ : state) {
        TextMeasurements measurements(text);
        benchmark::DoNotOptimize(measurements);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_TextMeasurements)->Arg(2'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
