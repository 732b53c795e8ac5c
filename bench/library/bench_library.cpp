#include "base/AtomicFile.h"
#include "library/LibraryIndex.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

#include "LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace lectoria;

namespace {

// Our tasks here never throw, so QCoro's own wait serves.
template <typename T> T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

struct BenchHome {
    QTemporaryDir home;
    BenchHome() { qputenv("XDG_DATA_HOME", home.path().toUtf8()); }
};

// From the start of the load to the sorted list being published.
void BM_LoadAndPublish10000(benchmark::State& state)
{
    BenchHome home;
    {
        LibraryStorage storage;
        storage.saveIndex(libraryOf(10'000));
    }
    for (auto _ : state) {
        LibraryStore store;
        QElapsedTimer published;
        qint64 elapsed = -1;
        QObject::connect(&store, &LibraryStore::itemsChanged, &store, [&] {
            if (elapsed < 0)
                elapsed = published.nsecsElapsed();
        });
        published.start();
        await(store.load());
        if (store.items().size() != 10'000)
            state.SkipWithError("the load missed readings");
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
    }
}

// The queue's share of a load: decoding the file's bytes into readings.
void BM_DecodeIndex10000(benchmark::State& state)
{
    const QByteArray bytes = libraryOf(10'000).toJson();
    for (auto _ : state) {
        LibraryIndex index = LibraryIndex::fromJson(bytes);
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// One save as the storage's queue performs it: encoding and the atomic write.
void BM_SaveIndex10000(benchmark::State& state)
{
    BenchHome home;
    LibraryStorage storage;
    const LibraryIndex index = libraryOf(10'000);
    for (auto _ : state)
        storage.saveIndex(index);
    state.SetBytesProcessed(state.iterations() * readWholeFile(storage.indexPath()).size());
}

// What a change costs the GUI thread: the change (which copies the list while a queued save still
// shares it), the snapshot and the hand-over to the queue.
void BM_ChangeOnGuiThread10000(benchmark::State& state)
{
    BenchHome home;
    {
        LibraryStorage storage;
        storage.saveIndex(libraryOf(10'000));
    }
    LibraryStore store;
    await(store.load());
    const QUuid id = store.items().at(5000).id;
    qint64 offset = 0;
    // Changes come faster than saves: each one finds the list shared with a queued save.
    for (auto _ : state)
        store.setResumeOffset(++offset % 1000 + 1, id);
    store.flush();
}

} // namespace

BENCHMARK(BM_LoadAndPublish10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIndex10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveIndex10000)->Unit(benchmark::kMillisecond);
// A fixed count: every change queues a whole save.
BENCHMARK(BM_ChangeOnGuiThread10000)->Iterations(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
