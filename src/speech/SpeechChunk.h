#pragma once

#include "speech/OffsetRange.h"

#include <QString>
#include <QStringView>

namespace lectoria {

// One piece of a speech document: what is synthesised in one request and cached under `cacheKey`.
struct SpeechChunk {
    qint64 index = 0;
    OffsetRange range; // UTF-16 offsets in the document's text
    QString text;
    QString cacheKey;
    double estimatedDuration = 0; // seconds

    bool operator==(const SpeechChunk&) const = default;

    // "tts:kokoro:kokoro-v1:mp3:<voice>:" + the first 16 digits of `contentDigest`. Depends only on
    // the text and the voice, so the same text read with the same voice is cached once.
    static QString makeCacheKey(QStringView text, QStringView voiceID);
    // Lower-case hexadecimal SHA-256 of the chunk's content description (64 digits).
    static QString contentDigest(QStringView text, QStringView voiceID);
    // The hand-written compact JSON that `contentDigest` digests.
    static QString contentDescription(QStringView text, QStringView voiceID);
    static double estimateDuration(QStringView text);
};

size_t qHash(const SpeechChunk& chunk, size_t seed = 0) noexcept;

} // namespace lectoria
