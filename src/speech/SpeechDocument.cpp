/*
 * Turns a text into the document the player works from: the chunker decides the ranges, and each
 * range then gets its own text, cache key and estimated duration, in parallel when there are many.
 * The lookup from a text offset to a chunk is a binary search, so it depends on the ranges staying
 * in text order.
 */
#include "speech/SpeechDocument.h"

#include "base/WorkerThreads.h"
#include "speech/SpeechChunker.h"

#include <QtConcurrent>

#include <algorithm>

namespace lectoria {

namespace {

constexpr size_t parallelChunks = 256;

} // namespace

std::shared_ptr<const SpeechDocument> SpeechDocument::build(
    const QUuid& itemID, const QString& text, const QString& voiceID)
{
    auto document = std::make_shared<SpeechDocument>();
    document->itemID = itemID;
    document->text = text;
    document->length = text.size();
    document->voiceID = voiceID;
    document->meteringID = itemID.toString(QUuid::WithoutBraces).toLower();
    const std::vector<OffsetRange> ranges = SpeechChunker::chunkSpans(text);
    std::vector<SpeechChunk>& chunks = document->chunks;
    chunks.resize(ranges.size());
    const auto fill = [&](SpeechChunk& chunk) {
        // The index is recovered from the element's address, so the vector must not be resized
        // while this runs. Each call writes only its own chunk, which lets the parallel branch
        // share the lambda without a lock.
        const size_t index = static_cast<size_t>(&chunk - chunks.data());
        chunk.index = static_cast<qint64>(index);
        chunk.range = ranges[index];
        chunk.text = text.sliced(chunk.range.start, chunk.range.length());
        chunk.cacheKey = SpeechChunk::makeCacheKey(chunk.text, voiceID);
        chunk.estimatedDuration = SpeechChunk::estimateDuration(chunk.text);
    };
    // A long book has thousands of chunks, each with a digest to compute: they are spread over the
    // cores, while a short text is not worth the hand-over.
    if (chunks.size() < parallelChunks) {
        std::for_each(chunks.begin(), chunks.end(), fill);
    } else {
        QtConcurrent::blockingMap(chunks, [&](SpeechChunk& chunk) {
            WorkerThreads::prepareCurrent();
            fill(chunk);
        });
    }
    // Summed on one thread after the fill, so the total does not depend on which worker finished
    // first.
    for (const SpeechChunk& chunk : chunks)
        document->estimatedDuration += chunk.estimatedDuration;
    return document;
}

std::optional<qint64> SpeechDocument::chunkIndexContaining(qint64 offset) const
{
    // With ranges 0..<10 and 12..<20, offset 10 is not below the first end and so yields chunk 1;
    // offset 20 yields none.
    size_t low = 0;
    size_t high = chunks.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (offset < chunks[mid].range.end)
            high = mid;
        else
            low = mid + 1;
    }
    if (low < chunks.size())
        return static_cast<qint64>(low);
    return std::nullopt;
}

} // namespace lectoria
