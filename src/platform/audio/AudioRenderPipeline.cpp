/*
 * Pulls frames from MP3 decoders, passes them through SoundTouch unless the tempo is 1.0, and
 * remembers where the output came from. Two running counts tie this together: `m_fed` counts
 * source frames decoded since the last restart, across sources, and `m_rendered` counts output
 * frames. `m_ranges` places the sources on the first count and `m_spans` maps the second onto the
 * first, so `positionAt` goes from output frame to source frame to item time. Decoding errors
 * don't stop rendering; they collect until `takeFailures`.
 */
#include "platform/audio/AudioRenderPipeline.h"

#include "platform/audio/AudioError.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

constexpr qsizetype decodeBlockFrames = 2048;
// Allowance for rounding when a decoded length is compared with the measured one.
constexpr double lengthTolerance = 0.002;

} // namespace

AudioRenderPipeline::AudioRenderPipeline() = default;
AudioRenderPipeline::~AudioRenderPipeline() = default;

void AudioRenderPipeline::restart(std::vector<Source> sources, double tempo)
{
    // `m_format` isn't cleared here, so sources opened after a restart are given the same format
    // as before.
    m_pending.assign(std::make_move_iterator(sources.begin()), std::make_move_iterator(sources.end()));
    m_decoder.reset();
    m_tempo = tempo;
    m_stretch.reset();
    m_stretchFlushed = false;
    m_fed = 0;
    m_rendered = 0;
    m_ranges.clear();
    m_spans.clear();
}

void AudioRenderPipeline::append(Source source)
{
    m_pending.push_back(std::move(source));
    m_stretchFlushed = false;
}

void AudioRenderPipeline::setExpectedDuration(quint64 serial, double seconds)
{
    for (Source& source : m_pending) {
        if (source.serial == serial)
            source.expectedDuration = seconds;
    }
    // An opened source has left `m_pending`; the open decoder's range is the last one.
    if (m_decoder && !m_ranges.empty() && m_ranges.back().serial == serial)
        m_ranges.back().expectedDuration = seconds;
}

std::optional<MP3Decoder::Format> AudioRenderPipeline::format()
{
    if (!m_format)
        ensureDecoder();
    return m_format;
}

bool AudioRenderPipeline::ensureDecoder()
{
    while (!m_decoder && !m_pending.empty()) {
        Source source = std::move(m_pending.front());
        m_pending.pop_front();
        Range range { source.serial, m_fed, std::nullopt, source.startSeconds, source.expectedDuration };
        try {
            auto decoder = std::make_unique<MP3Decoder>(source.path, m_format);
            if (!m_format)
                m_format = decoder->format();
            const auto startFrame = static_cast<qint64>(std::llround(source.startSeconds * m_format->sampleRate));
            if (startFrame > 0)
                decoder->seek(startFrame);
            // Taken from the rounded frame, not the requested time, so reported positions match
            // the sample where decoding starts.
            range.itemStartSeconds = static_cast<double>(startFrame) / m_format->sampleRate;
            m_decoder = std::move(decoder);
            m_ranges.push_back(range);
        } catch (...) {
            // The source takes no time; playback goes on with the next one.
            range.globalEnd = m_fed;
            m_ranges.push_back(range);
            m_failures.push_back({ source.serial, std::current_exception() });
        }
    }
    return m_decoder != nullptr;
}

void AudioRenderPipeline::closeDecoder(std::exception_ptr error)
{
    Range& range = m_ranges.back();
    range.globalEnd = m_fed;
    m_decoder.reset();
    const double reached
        = range.itemStartSeconds + static_cast<double>(m_fed - range.globalStart) / m_format->sampleRate;
    // False for an unknown expected duration, as comparisons with NaN are. With 10 s expected,
    // reaching 9.999 s passes and 9.99 s is reported as ended early.
    if (!error && reached < range.expectedDuration - lengthTolerance) {
        error = std::make_exception_ptr(AudioError(AudioError::endedEarly,
            QStringLiteral("(%1 s of %2 s)").arg(reached, 0, 'f', 3).arg(range.expectedDuration, 0, 'f', 3)));
    }
    if (error)
        m_failures.push_back({ range.serial, error });
}

qsizetype AudioRenderPipeline::readDecoder(float* out, qsizetype maxFrames)
{
    while (ensureDecoder()) {
        qsizetype frames = 0;
        try {
            frames = m_decoder->read(out, maxFrames);
        } catch (...) {
            closeDecoder(std::current_exception());
            continue;
        }
        if (frames > 0)
            return frames;
        // Ends this source and loops to the next, so the caller gets 0 only when no source is left
        // to decode.
        closeDecoder(nullptr);
    }
    return 0;
}

void AudioRenderPipeline::configureTempo()
{
    // Built on first need, because the format is known only after a source opens; `restart`
    // discards it so that a new tempo takes effect.
    m_stretch = std::make_unique<soundtouch::SoundTouch>();
    m_stretch->setSampleRate(static_cast<uint>(m_format->sampleRate));
    m_stretch->setChannels(static_cast<uint>(m_format->channels));
    m_stretch->setTempo(m_tempo);
    // Settings suited to speech: short sequences keep syllables crisp.
    m_stretch->setSetting(SETTING_SEQUENCE_MS, 40);
    m_stretch->setSetting(SETTING_SEEKWINDOW_MS, 15);
    m_stretch->setSetting(SETTING_OVERLAP_MS, 8);
}

void AudioRenderPipeline::addSpan(qint64 frames, double sourceEnd)
{
    // A span starts where the previous one ended. `positionAt` leaves at least one span in place,
    // so that end is still there after older ones are dropped.
    const double sourceStart = m_spans.empty() ? 0.0 : m_spans.back().sourceEnd;
    sourceEnd = std::clamp(sourceEnd, sourceStart, static_cast<double>(m_fed));
    const auto oneToOne = [](qint64 count, double from, double to) { return to - from == static_cast<double>(count); };
    // Untouched audio maps one to one; one span covers it however long it runs.
    if (!m_spans.empty()) {
        Span& last = m_spans.back();
        // At tempo 1.0, blocks of 1,000 and 500 frames merge into one span of 1,500.
        if (oneToOne(last.frames, last.sourceStart, last.sourceEnd) && oneToOne(frames, sourceStart, sourceEnd)) {
            last.frames += frames;
            last.sourceEnd = sourceEnd;
            m_rendered += frames;
            return;
        }
    }
    m_spans.push_back({ m_rendered, frames, sourceStart, sourceEnd });
    m_rendered += frames;
}

qsizetype AudioRenderPipeline::render(float* out, qsizetype maxFrames)
{
    if (!format())
        return 0;
    const int channels = m_format->channels;
    qsizetype written = 0;
    if (m_tempo == 1.0) {
        while (written < maxFrames) {
            const qsizetype frames = readDecoder(out + written * channels, maxFrames - written);
            if (frames == 0)
                break;
            m_fed += frames;
            addSpan(frames, static_cast<double>(m_fed));
            written += frames;
        }
        return written;
    }
    if (!m_stretch)
        configureTempo();
    m_scratch.resize(static_cast<size_t>(decodeBlockFrames * channels));
    while (written < maxFrames) {
        const auto received = static_cast<qsizetype>(
            m_stretch->receiveSamples(out + written * channels, static_cast<uint>(maxFrames - written)));
        if (received > 0) {
            // The source frame behind the last one received: what was fed, less what is still inside.
            const double inside = m_stretch->numUnprocessedSamples() + m_stretch->numSamples() * m_tempo;
            // With 10,000 frames fed, 500 unprocessed and 1,000 ready at tempo 2, `inside` is 500
            // + 2,000 = 2,500, so the span ends at source frame 7,500.
            addSpan(received, static_cast<double>(m_fed) - inside);
            written += received;
            continue;
        }
        const qsizetype frames = readDecoder(m_scratch.data(), decodeBlockFrames);
        if (frames > 0) {
            m_stretch->putSamples(m_scratch.data(), static_cast<uint>(frames));
            m_fed += frames;
            m_stretchFlushed = false;
            continue;
        }
        // The flushed output has been drained by now; without this flag the loop would flush again
        // on each pass.
        if (m_stretchFlushed)
            break;
        // Nothing more to read for now: push out what the stretcher still holds.
        m_stretch->flush();
        m_stretchFlushed = true;
    }
    return written;
}

std::optional<AudioRenderPipeline::Position> AudioRenderPipeline::positionAt(qint64 outputFrame)
{
    if (m_ranges.empty()) {
        if (m_pending.empty())
            return std::nullopt;
        return Position { m_pending.front().serial, m_pending.front().startSeconds, false };
    }
    double source = 0;
    if (!m_spans.empty()) {
        // Dropped spans can't be looked up again, so the output frames passed in must not go
        // backwards.
        while (m_spans.size() > 1 && m_spans.front().outStart + m_spans.front().frames <= outputFrame)
            m_spans.pop_front();
        const Span& span = m_spans.front();
        const double within
            = std::clamp(static_cast<double>(outputFrame - span.outStart), 0.0, static_cast<double>(span.frames));
        // In a span of 200 output frames covering source frames 3,000 to 3,400, an offset of 50
        // gives source frame 3,100.
        source = span.sourceStart + (span.sourceEnd - span.sourceStart) * within / static_cast<double>(span.frames);
    }
    // A range ending exactly at this frame is dropped, as the next source is heard from there. The
    // last one stays, so there is still a source to report at the end.
    while (
        m_ranges.size() > 1 && m_ranges.front().globalEnd && static_cast<double>(*m_ranges.front().globalEnd) <= source)
        m_ranges.pop_front();
    const Range& range = m_ranges.front();
    const double end = range.globalEnd ? static_cast<double>(*range.globalEnd) : source;
    const double frames = std::min(source, end) - static_cast<double>(range.globalStart);
    const double rate = m_format ? m_format->sampleRate : 1;
    const bool ended = range.globalEnd && source >= end && m_ranges.size() == 1 && m_pending.empty() && !m_decoder;
    // At 44,100 Hz, a range that starts at source frame 44,100 and 2 s into its item gives 3 s at
    // source frame 88,200.
    return Position { range.serial, range.itemStartSeconds + std::max(0.0, frames) / rate, ended };
}

std::vector<AudioRenderPipeline::Failure> AudioRenderPipeline::takeFailures()
{
    return std::exchange(m_failures, {});
}

} // namespace lectoria
