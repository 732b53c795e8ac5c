// MP3 files as the audio engine decodes them (mpg123 with the encoder's delay and padding removed),
// written to a file as the cache keeps them. The first byte picks whether the audio is converted to
// another output format.
#include "FuzzSupport.h"

#include "base/AppError.h"
#include "platform/audio/MP3Decoder.h"

#include <QFile>

#include <cmath>
#include <vector>

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString path = fuzz::scratchFolder().filePath(QStringLiteral("chunk.mp3"));
    {
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "file written");
        file.write(fuzz::bytesOf(data + 1, size - 1));
    }
    std::optional<MP3Decoder::Format> output;
    if (data[0] & 1)
        output = MP3Decoder::Format { (data[0] & 2) ? 48'000 : 22'050, (data[0] & 4) ? 2 : 1 };
    try {
        MP3Decoder decoder(path, output);
        const MP3Decoder::Format format = decoder.format();
        fuzz::require(format.sampleRate > 0 && format.channels > 0, "a usable format");
        if (output)
            fuzz::require(format == *output, "the asked format");
        const qint64 frames = decoder.scanFrameCount();
        fuzz::require(frames >= 0, "frame count not negative");
        decoder.seek(0);
        std::vector<float> buffer(size_t(4096 * format.channels));
        qint64 read = 0;
        for (qsizetype got; (got = decoder.read(buffer.data(), 4096)) > 0;) {
            fuzz::require(got <= 4096, "no more frames than asked");
            for (qsizetype i = 0; i < got * format.channels; ++i)
                fuzz::require(std::isfinite(buffer[size_t(i)]), "samples finite");
            read += got;
            // Enough to reach every decoder path; a long valid file need not be played to its end.
            if (read > 10 * 48'000)
                break;
        }
    } catch (const AppError&) {
    }
    return 0;
}
