/*
 * Feeds 16-bit mono samples to LAME block by block, gathers the resulting bytes in one array and
 * finally overwrites its start with the finished info frame. The order is fixed: settings,
 * lame_init_params, blocks, flush, then the info frame. Each failure leaves as an AppError, and
 * the owning pointer closes the encoder on every path.
 */
#include "MP3Encoder.h"

#include "base/AppError.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>

namespace lectoria::reference {

namespace {

[[noreturn]] void failEncoding(const QString& detail)
{
    throw AppError(QStringLiteral("MP3Encoder"), 1, detail);
}

struct LameDeleter {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

} // namespace

QByteArray MP3Encoder::encode(const std::vector<qint16>& samples, int sampleRate)
{
    std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
    if (!lame)
        failEncoding(QStringLiteral("The MP3 encoder could not start."));
    lame_set_in_samplerate(lame.get(), sampleRate);
    lame_set_out_samplerate(lame.get(), sampleRate); // no resampling: the word times stay exact
    lame_set_num_channels(lame.get(), 1);
    lame_set_mode(lame.get(), MONO);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), 64);
    lame_set_quality(lame.get(), 5);
    lame_set_bWriteVbrTag(lame.get(), 1); // the info frame that carries delay and padding
    if (lame_init_params(lame.get()) < 0)
        failEncoding(QStringLiteral("The MP3 encoder refused a sample rate of %1 Hz.").arg(sampleRate));

    constexpr int block = 8192;
    QByteArray mp3;
    // LAME's worst case is 1.25 bytes per sample plus 7200: 8192 samples need 10240 + 7200 = 17440
    // bytes. The flush reuses this buffer and needs no more than the 7200.
    std::vector<unsigned char> buffer(block * 5 / 4 + 7200);
    for (size_t offset = 0; offset < samples.size(); offset += block) {
        const int count = static_cast<int>(std::min<size_t>(block, samples.size() - offset));
        // LAME takes a non-const pointer but does not write through it.
        const int written = lame_encode_buffer(lame.get(), const_cast<short*>(samples.data() + offset), nullptr, count,
            buffer.data(), static_cast<int>(buffer.size()));
        if (written < 0)
            failEncoding(QStringLiteral("The MP3 encoder failed (%1).").arg(written));
        // Zero bytes is a normal result: LAME holds samples back until it can complete a frame,
        // and the flush below brings out the rest.
        mp3.append(reinterpret_cast<const char*>(buffer.data()), written);
    }
    const int flushed = lame_encode_flush(lame.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (flushed < 0)
        failEncoding(QStringLiteral("The MP3 encoder failed (%1).").arg(flushed));
    mp3.append(reinterpret_cast<const char*>(buffer.data()), flushed);

    // The info frame is written last, over the placeholder frame the encoder left at the start.
    std::vector<unsigned char> tag(4096);
    const size_t tagSize = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
    // LAME returns the size it needs when the buffer is too small, so a larger value means nothing
    // was copied. The last test keeps the copy inside the stream.
    if (tagSize == 0 || tagSize > tag.size() || qsizetype(tagSize) > mp3.size())
        failEncoding(QStringLiteral("The MP3 encoder wrote no info frame."));
    std::copy_n(tag.data(), tagSize, reinterpret_cast<unsigned char*>(mp3.data()));
    return mp3;
}

} // namespace lectoria::reference
