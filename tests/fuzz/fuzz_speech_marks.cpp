// Word timings from the service's "X-Speech-Marks" header and from the cache's words files.
#include "FuzzSupport.h"

#include "base/AppError.h"
#include "speech/SpeechService.h"
#include "speech/WordTiming.h"

#include <cmath>

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Two bytes pick the chunk length; one picks whether the rest is the header as sent or the JSON
    // behind it (so most inputs get past the base64 check).
    const qint64 chunkLength = data[0] | (data[1] << 8);
    const bool encode = data[2] & 1;
    const QByteArray rest = fuzz::bytesOf(data + 3, size - 3);

    try {
        const std::vector<WordTiming> timings
            = SpeechService::parseSpeechMarks(encode ? rest.toBase64() : rest, chunkLength);
        for (size_t i = 0; i < timings.size(); ++i) {
            const WordTiming& timing = timings[i];
            fuzz::require(std::isfinite(timing.time) && timing.time >= 0, "time finite and not negative");
            fuzz::require(
                0 <= timing.range.start && timing.range.start < timing.range.end && timing.range.end <= chunkLength,
                "range inside the chunk");
            fuzz::require(i == 0 || timings[i - 1].time <= timing.time, "sorted by time");
        }
        fuzz::require(WordTiming::decodeList(WordTiming::encodeList(timings)) == timings, "timings round-trip");
    } catch (const AppError&) {
    }

    try {
        const std::vector<WordTiming> stored = WordTiming::decodeList(rest);
        for (const WordTiming& timing : stored)
            fuzz::require(timing.range.start <= timing.range.end, "stored range not reversed");
    } catch (const AppError&) {
    }
    return 0;
}
