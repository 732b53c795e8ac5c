#pragma once

#include <QByteArray>

#include <vector>

namespace lectoria::reference {

// Encodes mono PCM as an MP3 stream that starts with an info frame giving the encoder's delay and
// padding, so a gapless decoder plays exactly the samples given: sample n of the input is heard at
// n / sampleRate seconds.
class MP3Encoder {
public:
    // Throws AppError when the encoder refuses the input.
    static QByteArray encode(const std::vector<qint16>& samples, int sampleRate);
};

} // namespace lectoria::reference
