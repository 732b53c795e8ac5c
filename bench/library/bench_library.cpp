#include "base/AtomicFile.h"
#include "library/LibraryIndex.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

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

// A library of `count` readings as a long-time user gathers them: mostly captured text with a
// preview, some PDFs and documents, dates spread over years and out of order.
LibraryIndex libraryOf(int count)
{
    LibraryIndex index;
    const QDateTime start(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        LibraryItem item;
        item.id = QUuid::createUuid();
        item.createdAt = start.addSecs(static_cast<qint64>((i * 7919) % count) * 3600);
        item.measurements = TextMeasurements(12'000 + i, 2'000 + i, 800.25 + i);
        item.resumeOffset = i % 5000;
        switch (i % 10) {
        case 0:
            item.title = QStringLiteral("Quarterly report %1").arg(i);
            item.source = TextCaptureRequest::Source::droppedFile;
            item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Documents/Quarterly report %1.pdf").arg(i));
            item.pdf = LibraryItem::PDFDetails { 12,
                { { PDFPageEdge::header, QStringLiteral("Quarterly report 2024") },
                    { PDFPageEdge::footer, QStringLiteral("Page 3") } },
                { PDFPageEdge::footer } };
            break;
        case 1:
            item.title = QStringLiteral("A novel %1").arg(i);
            item.source = TextCaptureRequest::Source::droppedFile;
            item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Books/A novel %1.epub").arg(i));
            item.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("epub"), 320 };
            break;
        default:
            item.title = QStringLiteral("The quick brown fox jumps over the lazy dog, reading %1").arg(i);
            item.source = TextCaptureRequest::Source::selectedText;
            item.textPreview = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(4);
            item.sourceAppBundleID = QStringLiteral("org.mozilla.firefox");
            break;
        }
        index.items.append(item);
    }
    index.lastOpenedItemID = index.items.first().id;
    return index;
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
