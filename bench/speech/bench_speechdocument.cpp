/*
 * Times SpeechDocument::build on generated prose of two lengths. The text and the item ID are made
 * before the loop, and the items processed are characters, so linear growth shows as an equal rate
 * for both.
 */
#include "speech/SpeechDocument.h"

#include "BenchTexts.h"

#include <benchmark/benchmark.h>

using namespace lectoria;

namespace {

// Building is meant to grow linearly: compare the 2M and 4M figures.
void BM_SpeechDocumentBuild(benchmark::State& state)
{
    const QString text = bench::englishText(state.range(0));
    const QUuid itemID = QUuid::createUuid();
    for (auto _ : state) {
        auto document = SpeechDocument::build(itemID, text, QStringLiteral("af_bella"));
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_SpeechDocumentBuild)->Arg(2'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
