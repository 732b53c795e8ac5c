#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace lectoria::test {

// Decodes a mono MP3 with mpg123 in gapless mode (encoder delay and padding removed), as the audio
// engine plays it. Nothing when the data is not a decodable MP3.
struct DecodedAudio {
    std::vector<short> samples;
    long sampleRate = 0;

    double duration() const { return sampleRate > 0 ? double(samples.size()) / double(sampleRate) : 0; }
};

std::optional<DecodedAudio> decodeGapless(const QByteArray& mp3);

} // namespace lectoria::test
