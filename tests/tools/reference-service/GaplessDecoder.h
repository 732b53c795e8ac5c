#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace lectoria::test {

// Decodes an MP3 to mono 16-bit samples with the audio engine's decoder (encoder delay and padding
// removed), as the engine plays it. Nothing when the data is not a decodable MP3.
struct DecodedAudio {
    std::vector<short> samples;
    long sampleRate = 0;

    double duration() const { return sampleRate > 0 ? double(samples.size()) / double(sampleRate) : 0; }
};

std::optional<DecodedAudio> decodeGapless(const QByteArray& mp3);

} // namespace lectoria::test
