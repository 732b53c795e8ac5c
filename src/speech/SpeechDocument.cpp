#include "speech/SpeechDocument.h"

#include "speech/SpeechChunker.h"

namespace lectoria {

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
    document->chunks.reserve(ranges.size());
    for (const OffsetRange& range : ranges) {
        SpeechChunk chunk;
        chunk.index = static_cast<qint64>(document->chunks.size());
        chunk.range = range;
        chunk.text = text.sliced(range.start, range.length());
        chunk.cacheKey = SpeechChunk::makeCacheKey(chunk.text, voiceID);
        chunk.estimatedDuration = SpeechChunk::estimateDuration(chunk.text);
        document->estimatedDuration += chunk.estimatedDuration;
        document->chunks.push_back(std::move(chunk));
    }
    return document;
}

std::optional<qint64> SpeechDocument::chunkIndexContaining(qint64 offset) const
{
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
