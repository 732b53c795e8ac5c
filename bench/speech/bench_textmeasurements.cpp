#include "speech/TextMeasurements.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace lectoria;

namespace {

// English prose with punctuation, paragraphs and an occasional accented word, like a book.
QString englishText(qsizetype characters)
{
    static const QString paragraph
        = QStringLiteral("The morning light came slowly over the hills, and the village woke to the sound of bells. "
                         "She walked along the river, reading the letter again; its words were simple, yet they "
                         "carried a weight she could not name. “Tomorrow,” it said, “everything changes.” The café "
                         "on the corner was already open, and the smell of bread drifted into the street.\n\n");
    QString text;
    text.reserve(characters + paragraph.size());
    while (text.size() < characters)
        text += paragraph;
    text.truncate(characters);
    return text;
}

void BM_TextMeasurements(benchmark::State& state)
{
    const QString text = englishText(state.range(0));
    for (auto _ : state) {
        TextMeasurements measurements(text);
        benchmark::DoNotOptimize(measurements);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_TextMeasurements)->Arg(2'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
