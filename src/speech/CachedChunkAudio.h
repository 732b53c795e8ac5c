#pragma once

#include "speech/WordTiming.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace lectoria {

// One chunk's audio on disk: the key it was looked up or stored under, its MP3 file and word timings.
struct CachedChunkAudio {
    QString cacheKey;
    QUrl fileURL;
    std::vector<WordTiming> words;

    bool operator==(const CachedChunkAudio&) const = default;
};

} // namespace lectoria
