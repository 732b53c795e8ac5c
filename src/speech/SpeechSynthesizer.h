#pragma once

#include "speech/SpeechDocument.h"
#include "speech/WordTiming.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <vector>

namespace lectoria {

// What the chunk loader needs of the text-to-speech client: one chunk's audio and word timings.
class SpeechSynthesizer {
public:
    struct Synthesis {
        QByteArray mp3Data;
        std::vector<WordTiming> words; // sorted by time
    };

    virtual ~SpeechSynthesizer() = default;
    virtual QCoro::Task<Synthesis> synthesize(SpeechChunk chunk, std::shared_ptr<const SpeechDocument> document) = 0;
};

} // namespace lectoria
