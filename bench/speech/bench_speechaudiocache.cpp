/*
 * Times a lookup that finds its entry, and the first lookup of a new cache over 5,000 entries on
 * disk. Each benchmark points XDG_CACHE_HOME at its own temporary folder before it makes a cache,
 * which keeps its entries apart from the other's. The tasks are waited for in an event loop, so
 * main creates the application first.
 */
#include "base/AppDirectories.h"
#include "speech/SpeechAudioCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

using namespace lectoria;

namespace {

// Our tasks here never throw, so QCoro's own wait serves.
template <typename T> T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

std::vector<WordTiming> typicalWords()
{
    // About sixty words, like a chunk of 350 characters.
    std::vector<WordTiming> words;
    // Word i starts at i × 0.31 seconds and covers five characters of every six: word 2 starts at
    // 0.62 and spans 12 to 17.
    for (int i = 0; i < 60; ++i)
        words.push_back(WordTiming { i * 0.31, { i * 6, i * 6 + 5 } });
    return words;
}

void BM_CacheHit(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    SpeechAudioCache cache;
    const QString key = QStringLiteral("tts:kokoro:kokoro-v1:mp3:af_bella:0123456789abcdef");
    await(cache.storeAudio(QByteArray(40'000, 'm'), typicalWords(), key));
    for (auto _ : state) {
        auto audio = await(cache.cachedAudio(key, 400));
        benchmark::DoNotOptimize(audio);
    }
}

void BM_FirstLoadOf5000Entries(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    const QString folder = AppDirectories::speechAudioCacheDirectory();
    const QByteArray words = WordTiming::encodeList(typicalWords());
    for (int i = 0; i < 5000; ++i) {
        // The entries are written straight to disk under the cache's own file names, an audio and
        // a words file each. Both files close at the end of the pass, which flushes them.
        const QString base = folder + u'/' + SpeechAudioCache::fileName(QString::number(i));
        QFile mp3(base + QStringLiteral(".mp3"));
        mp3.open(QIODevice::WriteOnly);
        mp3.write(QByteArray(1000, 'm'));
        QFile json(base + QStringLiteral(".words.json"));
        json.open(QIODevice::WriteOnly);
        json.write(words);
    }
    for (auto _ : state) {
        SpeechAudioCache cache;
        auto miss = await(cache.cachedAudio(QStringLiteral("absent"), 1));
        benchmark::DoNotOptimize(miss);
        state.PauseTiming();
        // Checks outside the measured time that the load saw each entry: 5,000 times 1,000 bytes
        // of audio plus the encoded words.
        if (await(cache.totalSize()) != 5000 * (1000 + words.size()))
            state.SkipWithError("the load missed entries");
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstLoadOf5000Entries)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
