/*
 * Measures how fast one chunk of prose becomes speech samples, and how fast such samples become
 * MP3. Both benchmarks take the same text and voice. The first synthesizes in each pass; the
 * second does so once before its loop, so its time is encoding alone. Both report seconds of audio
 * per second of work, which makes the two steps comparable.
 */
#include "MP3Encoder.h"
#include "SpeechSynthesizer.h"
#include "SynthesisVoice.h"

#include <benchmark/benchmark.h>

using namespace lectoria::reference;

namespace {

// About the size of one chunk of a reading.
const QString chunkText = QStringLiteral(
    "The lighthouse keeper climbed the spiral stairs every evening at dusk, counting the steps as his father had "
    "done before him. There were one hundred and twelve of them, worn smooth in the middle by a century of boots. "
    "At the top he wound the clockwork, trimmed the wick and polished the great lens until the brass gleamed. Ships "
    "he would never see depended on that small flame, and he liked to think of them out there in the dark, trusting "
    "a light they could not explain. When the fog came in he sounded the horn instead, long and low.");

void BM_SynthesizeChunk(benchmark::State& state)
{
    const SynthesisVoice voice = *SynthesisVoice::forID(QStringLiteral("af_bella"));
    double audioSeconds = 0;
    for (auto _ : state) {
        const SpeechSynthesizer::Speech speech = SpeechSynthesizer::synthesize(chunkText, voice);
        // Samples over rate gives seconds: 48,000 samples at 24,000 a second are 2. The cast keeps
        // a fraction that integer division would drop.
        audioSeconds += double(speech.samples.size()) / speech.sampleRate;
        benchmark::DoNotOptimize(speech.marks.data());
    }
    // A rate counter is divided by the measured time, so 60 seconds of audio made in 3 seconds
    // show as 20.
    state.counters["audioSecondsPerSecond"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeChunk)->Unit(benchmark::kMillisecond);

void BM_EncodeChunk(benchmark::State& state)
{
    const SpeechSynthesizer::Speech speech
        = SpeechSynthesizer::synthesize(chunkText, *SynthesisVoice::forID(QStringLiteral("af_bella")));
    const double audioSeconds = double(speech.samples.size()) / speech.sampleRate;
    for (auto _ : state)
        benchmark::DoNotOptimize(MP3Encoder::encode(speech.samples, speech.sampleRate).data());
    // Each pass encodes the same speech, so its length times the number of passes is the audio
    // handled.
    state.counters["audioSecondsPerSecond"]
        = benchmark::Counter(audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeChunk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
