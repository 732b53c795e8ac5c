#pragma once

#include "platform/audio/MP3Decoder.h"

#include <QString>

#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace lectoria {

// Turns a queue of MP3 sources into one continuous stream of output frames: each source decoded
// after the previous one without a gap, time-stretched at the tempo (left untouched at 1.0), with
// a map from every output frame back to the source and time that produced it. Not thread-safe:
// the owner serialises every call.
class AudioRenderPipeline {
public:
    struct Source {
        quint64 serial = 0;
        QString path;
        double startSeconds = 0;
        // When known, a source that decodes to less than this is reported as ended early.
        double expectedDuration = std::numeric_limits<double>::quiet_NaN();
    };

    struct Position {
        quint64 serial = 0;
        double seconds = 0;
        // The whole queue has been played; `serial` is the last source.
        bool ended = false;
    };

    struct Failure {
        quint64 serial = 0;
        std::exception_ptr error;
    };

    AudioRenderPipeline();
    ~AudioRenderPipeline();

    // Starts a new output: its frame 0 is the first source at its start time.
    void restart(std::vector<Source> sources, double tempo);
    void append(Source source);
    void setExpectedDuration(quint64 serial, double seconds);

    // The output format, fixed by the first source that opens; none until one has.
    std::optional<MP3Decoder::Format> format();
    // Renders up to `maxFrames` interleaved frames; fewer (down to 0) once the sources are used up.
    qsizetype render(float* out, qsizetype maxFrames);
    qint64 framesRendered() const { return m_rendered; }

    // The source heard at `outputFrame`; none when there is nothing queued. Forgets what lies before.
    std::optional<Position> positionAt(qint64 outputFrame);
    std::vector<Failure> takeFailures();

private:
    struct Range {
        quint64 serial = 0;
        qint64 globalStart = 0;
        std::optional<qint64> globalEnd;
        double itemStartSeconds = 0;
        double expectedDuration = 0;
    };
    struct Span {
        qint64 outStart = 0;
        qint64 frames = 0;
        double sourceStart = 0;
        double sourceEnd = 0;
    };

    bool ensureDecoder();
    void closeDecoder(std::exception_ptr error);
    qsizetype readDecoder(float* out, qsizetype maxFrames);
    void addSpan(qint64 frames, double sourceEnd);
    void configureTempo();

    std::deque<Source> m_pending;
    std::unique_ptr<MP3Decoder> m_decoder;
    std::optional<MP3Decoder::Format> m_format;
    std::unique_ptr<soundtouch::SoundTouch> m_stretch;
    std::vector<float> m_scratch;
    double m_tempo = 1;
    bool m_stretchFlushed = false;
    qint64 m_fed = 0;
    qint64 m_rendered = 0;
    std::deque<Range> m_ranges;
    std::deque<Span> m_spans;
    std::vector<Failure> m_failures;
};

} // namespace lectoria
