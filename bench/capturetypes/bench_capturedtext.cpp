/*
 * Times the clean-up of captured text and the search for words broken at line ends on about a
 * million characters of generated prose. Both benchmarks build their input before the timed loop
 * with the same fixed-seed generator, so every run sees the same text. The first also runs the
 * search once beforehand, since the clean-up is handed a decision for each key that search
 * returns.
 */
#include "capturetypes/CapturedTextNormalization.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace lectoria;

namespace {

// About `characters` of prose hard-wrapped at 72 columns, as a page copied from a PDF or a terminal
// arrives: paragraphs between blank lines, a word broken at a line end now and then, and a short
// list and a heading every few paragraphs.
QString wrappedProse(qsizetype characters)
{
    static const QStringList words = QStringLiteral(
        "the morning light came slowly over hills and village woke to sound of bells she walked along river "
        "reading letter again its words were simple yet they carried weight could not name tomorrow everything "
        "changes café on corner was already open smell bread drifted into street information consideration")
                                         .split(u' ');
    QString text;
    text.reserve(characters + 200);
    quint32 seed = 11;
    // A linear congruential generator that wraps at 32 bits; the low 16 bits, which repeat
    // soonest, are dropped, leaving 0 to 32767.
    const auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    int paragraph = 0;
    while (text.size() < characters) {
        if (paragraph % 7 == 3)
            text += QStringLiteral("SUMMARY OF THE CHAPTER\n\n• first point of the list\n• second point\n\n");
        QString line;
        for (int sentence = 0; sentence < 6; ++sentence) {
            for (int w = 0; w < 14; ++w) {
                const QString& word = words[static_cast<qsizetype>(next() % words.size())];
                if (line.size() + word.size() + 1 > 72) {
                    // About one long word in five that meets a line end is split: "consideration"
                    // leaves "con-" on the full line and starts the next with "sideration". The
                    // continue skips the append below, which would add the word again.
                    if (next() % 5 == 0 && word.size() > 6) {
                        text += line + u' ' + word.first(3) + QStringLiteral("-\n");
                        line = word.mid(3);
                        continue;
                    }
                    text += line + u'\n';
                    line.clear();
                }
                if (!line.isEmpty())
                    line += u' ';
                line += word;
            }
            line += u'.';
        }
        text += line + QStringLiteral("\n\n");
        ++paragraph;
    }
    return text;
}

void BM_NormalizeCapturedText(benchmark::State& state)
{
    const QString text = wrappedProse(state.range(0));
    // Decided by the parity of the key's length: arbitrary but repeatable, and worked out outside
    // the timed loop.
    const HyphenDecisions decisions = [&text] {
        HyphenDecisions result;
        for (const QString& key : lineEndHyphenations(text))
            result[key] = key.size() % 2 == 0;
        return result;
    }();
    qsizetype length = 0;
    for (auto _ : state) {
        const QString cleaned = normalizeCapturedText(text, decisions);
        length = cleaned.size();
        benchmark::DoNotOptimize(cleaned);
    }
    state.counters["inputUnits"] = static_cast<double>(text.size());
    state.counters["outputUnits"] = static_cast<double>(length);
    // A QString holds UTF-16 units of two bytes, so 1,000,000 units count as 2 MB per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}

void BM_LineEndHyphenations(benchmark::State& state)
{
    const QString text = wrappedProse(state.range(0));
    size_t keys = 0;
    for (auto _ : state) {
        const std::set<QString> found = lineEndHyphenations(text);
        keys = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["keys"] = static_cast<double>(keys);
}

} // namespace

BENCHMARK(BM_NormalizeCapturedText)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineEndHyphenations)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
