#pragma once

#include "SpeechMark.h"
#include "SynthesisVoice.h"

#include <QList>
#include <QString>

#include <vector>

namespace lectoria::reference {

// Speaks text with the espeak-ng engine and times its words from the engine's word events.
class SpeechSynthesizer {
public:
    struct Speech {
        std::vector<qint16> samples; // mono
        int sampleRate = 0;
        QList<SpeechMark> marks; // in time order, non-overlapping, each inside the text
    };

    // Safe to call from any thread. The engine is process-wide, so calls take turns while it
    // runs. Throws AppError when the engine or its voice data cannot be used.
    static Speech synthesize(const QString& text, const SynthesisVoice& voice);
};

} // namespace lectoria::reference
