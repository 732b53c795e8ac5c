#include "GaplessDecoder.h"

#include <mpg123.h>

#include <memory>

namespace lectoria::test {

std::optional<DecodedAudio> decodeGapless(const QByteArray& mp3)
{
    static const int initialised = mpg123_init();
    if (initialised != MPG123_OK)
        return std::nullopt;
    int error = 0;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error), &mpg123_delete);
    if (!handle)
        return std::nullopt;
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_GAPLESS | MPG123_MONO_MIX | MPG123_QUIET, 0);
    mpg123_format_none(handle.get());
    for (const long rate : { 22050L, 24000L, 44100L, 48000L })
        mpg123_format(handle.get(), rate, MPG123_MONO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle.get()) != MPG123_OK
        || mpg123_feed(handle.get(), reinterpret_cast<const unsigned char*>(mp3.constData()), mp3.size()) != MPG123_OK)
        return std::nullopt;

    DecodedAudio audio;
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        size_t done = 0;
        const int result = mpg123_read(handle.get(), buffer.data(), buffer.size(), &done);
        const auto* samples = reinterpret_cast<const short*>(buffer.data());
        audio.samples.insert(audio.samples.end(), samples, samples + done / sizeof(short));
        if (result == MPG123_NEW_FORMAT) {
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle.get(), &audio.sampleRate, &channels, &encoding);
            continue;
        }
        if (result == MPG123_OK)
            continue;
        if (result == MPG123_NEED_MORE || result == MPG123_DONE)
            break;
        return std::nullopt;
    }
    if (audio.sampleRate == 0 || audio.samples.empty())
        return std::nullopt;
    return audio;
}

} // namespace lectoria::test
