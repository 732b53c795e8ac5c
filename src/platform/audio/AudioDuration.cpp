#include "platform/audio/AudioDuration.h"

#include "platform/audio/Mp3Decoder.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <exception>
#include <variant>

namespace lectoria {

double readAudioDuration(const QString& path)
{
    Mp3Decoder decoder(path);
    return static_cast<double>(decoder.scanFrameCount()) / decoder.format().sampleRate;
}

QCoro::Task<double> audioDuration(QString path)
{
    // QtConcurrent only carries QException failures across threads; carry ours by hand.
    using Outcome = std::variant<double, std::exception_ptr>;
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    auto measuring = QtConcurrent::run([path]() -> Outcome {
        try {
            return readAudioDuration(path);
        } catch (...) {
            return std::current_exception();
        }
    });
    const Outcome outcome = co_await measuring;
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<double>(outcome);
}

} // namespace lectoria
