/*
 * Puts the MP3 bytes in a temporary file, reads them through MP3Decoder in blocks of up to 4096
 * frames and averages the channels of a frame into one sample.
 */
#include "GaplessDecoder.h"

#include "base/AppError.h"
#include "platform/audio/MP3Decoder.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace lectoria::test {

std::optional<DecodedAudio> decodeGapless(const QByteArray& mp3)
{
    // The audio engine's own decoder, which reads files.
    QTemporaryFile file;
    // The decoder opens the file by name, so bytes still in this object's write buffer would be
    // missing for it without the flush.
    if (!file.open() || file.write(mp3) != mp3.size() || !file.flush())
        return std::nullopt;
    try {
        MP3Decoder decoder(file.fileName());
        const int channels = decoder.format().channels;
        DecodedAudio audio;
        audio.sampleRate = decoder.format().sampleRate;
        std::vector<float> block(4096 * static_cast<size_t>(channels));
        while (const qsizetype frames = decoder.read(block.data(), 4096)) {
            for (qsizetype frame = 0; frame < frames; ++frame) {
                float mixed = 0;
                for (int channel = 0; channel < channels; ++channel)
                    mixed += block[static_cast<size_t>(frame * channels + channel)];
                // Stereo 0.5 and -0.25 average to 0.125, which is stored as 4096. The clamp keeps
                // louder input within a short.
                mixed = std::clamp(mixed / float(channels), -1.0f, 1.0f);
                audio.samples.push_back(static_cast<short>(std::lround(mixed * 32767.0f)));
            }
        }
        if (audio.sampleRate == 0 || audio.samples.empty())
            return std::nullopt;
        return audio;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

} // namespace lectoria::test
