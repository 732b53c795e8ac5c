/*
 * Gets the duration by dividing the scanned frame count by the sample rate, so 441,000 frames at
 * 44,100 Hz give 10 s; the coroutine wraps the same call.
 */
#include "platform/audio/AudioDuration.h"

#include "base/async/Concurrent.h"
#include "platform/audio/MP3Decoder.h"

namespace lectoria {

double readAudioDuration(const QString& path)
{
    MP3Decoder decoder(path);
    return static_cast<double>(decoder.scanFrameCount()) / decoder.format().sampleRate;
}

QCoro::Task<double> audioDuration(QString path)
{
    QCoro::Task<double> measuring = runConcurrently([path = std::move(path)] { return readAudioDuration(path); });
    const double duration = co_await std::move(measuring);
    co_return duration;
}

} // namespace lectoria
