#include "platform/audio/PulseAudioQueuePlayer.h"

#include "platform/audio/AudioError.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace lectoria {

namespace {

// Enough buffer to ride out a busy machine; the clock accounts for it, and a start or seek
// begins a fresh stream (filled while paused), so its size costs no latency there.
constexpr pa_usec_t targetBufferUsec = 400'000;
constexpr pa_usec_t requestUsec = 20'000;
constexpr int maxUpdateIntervalMs = 100;
// Pauses between attempts to reach a sound server that went away, doubling up to the last.
constexpr pa_usec_t firstReconnectDelayUsec = 100'000;
constexpr pa_usec_t lastReconnectDelayUsec = 2'000'000;

} // namespace

class PulseAudioQueuePlayer::Lock {
public:
    explicit Lock(pa_threaded_mainloop* mainloop)
        : m_mainloop(mainloop)
    {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~Lock() { pa_threaded_mainloop_unlock(m_mainloop); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* m_mainloop;
};

PulseAudioQueuePlayer::PulseAudioQueuePlayer(QObject* parent)
    : AudioQueuePlayer(parent)
{
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_updateTimer, &QTimer::timeout, this, &PulseAudioQueuePlayer::update);

    m_mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_mainloop, "lectoria-audio");
    Lock lock(m_mainloop);
    m_reconnectDelayUsec = firstReconnectDelayUsec;
    connectContext();
    pa_threaded_mainloop_start(m_mainloop);
}

PulseAudioQueuePlayer::~PulseAudioQueuePlayer()
{
    {
        Lock lock(m_mainloop);
        // A kick still pending on the sound thread must find nothing to start.
        m_contextReady = false;
        dropStream();
        if (m_reconnectEvent) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
            api->time_free(m_reconnectEvent);
            m_reconnectEvent = nullptr;
        }
        releaseContext();
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

AudioQueuePlayer::Item PulseAudioQueuePlayer::makeItem(const QString& filePath)
{
    auto item = std::make_shared<AudioPlayerItem>(filePath);
    const quint64 serial = item->serial();
    connect(item.get(), &AudioPlayerItem::statusChanged, this, [this, item = item.get(), serial] {
        if (item->status() != AudioPlayerItem::Status::readyToPlay)
            return;
        Lock lock(m_mainloop);
        m_pipeline.setExpectedDuration(serial, item->duration());
    });
    settleFromFile(item);
    return item;
}

// --- sound thread ---

void PulseAudioQueuePlayer::contextStateChanged(pa_context* context, void* self)
{
    auto* player = static_cast<PulseAudioQueuePlayer*>(self);
    if (context != player->m_context)
        return;
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        player->m_contextReady = true;
        player->m_outputLost = false;
        player->m_reconnectDelayUsec = firstReconnectDelayUsec;
        player->ensureStream();
        player->notifyGuiThread();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        player->contextLost();
        break;
    default:
        break;
    }
}

void PulseAudioQueuePlayer::contextLost()
{
    m_contextReady = false;
    outputLost();
    scheduleReconnect();
}

void PulseAudioQueuePlayer::outputLost()
{
    // The position stops at the last frame heard; the output restarts from there.
    if (m_stream) {
        m_lostFrame = heardFrame();
        dropStream();
    }
    m_outputLost = true;
    notifyGuiThread();
}

void PulseAudioQueuePlayer::scheduleReconnect()
{
    // A failed context never recovers: a new one is made after a pause.
    if (m_reconnectEvent)
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    struct timeval when { };
    pa_gettimeofday(&when);
    pa_timeval_add(&when, m_reconnectDelayUsec);
    m_reconnectEvent = api->time_new(api, &when, &PulseAudioQueuePlayer::reconnect, this);
    m_reconnectDelayUsec = std::min<uint64_t>(m_reconnectDelayUsec * 2, lastReconnectDelayUsec);
}

void PulseAudioQueuePlayer::reconnect(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* player = static_cast<PulseAudioQueuePlayer*>(self);
    api->time_free(event);
    player->m_reconnectEvent = nullptr;
    player->releaseContext();
    player->connectContext();
}

void PulseAudioQueuePlayer::streamStateChanged(pa_stream* stream, void* self)
{
    auto* player = static_cast<PulseAudioQueuePlayer*>(self);
    if (stream != player->m_stream)
        return;
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        if (player->m_outputLost) {
            player->m_outputLost = false;
            player->notifyGuiThread();
        }
        player->fillStream();
        // Play was pressed while the paused stream was still being set up.
        if (!player->m_paused)
            player->uncorkStream();
        break;
    case PA_STREAM_FAILED:
        player->outputLost();
        break;
    default:
        break;
    }
}

void PulseAudioQueuePlayer::disconnectOnceReady(pa_stream* stream, void*)
{
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
    }
}

void PulseAudioQueuePlayer::streamWritable(pa_stream* stream, size_t, void* self)
{
    auto* player = static_cast<PulseAudioQueuePlayer*>(self);
    if (stream == player->m_stream)
        player->fillStream();
}

void PulseAudioQueuePlayer::timingUpdated(pa_stream* stream, void* self)
{
    auto* player = static_cast<PulseAudioQueuePlayer*>(self);
    const pa_timing_info* info = pa_stream_get_timing_info(stream);
    if (stream != player->m_stream || !info || info->read_index_corrupt)
        return;
    // The frame leaving the speaker now: the server's read position, less what the sink still holds,
    // plus the time the report took to arrive. While the server is not playing (starting, or out of
    // data) the sink still plays what it holds, up to the read position.
    const pa_sample_spec* sampleFormat = pa_stream_get_sample_spec(stream);
    const auto toFrames
        = [sampleFormat](pa_usec_t usec) { return static_cast<double>(usec) * sampleFormat->rate / 1e6; };
    const double read
        = toFrames(pa_bytes_to_usec(static_cast<uint64_t>(std::max<int64_t>(0, info->read_index)), sampleFormat));
    Clock& clock = player->m_clock;
    clock.frame = read + toFrames(info->transport_usec) - toFrames(info->sink_usec);
    clock.at = std::chrono::steady_clock::now();
    clock.limit = info->playing ? std::numeric_limits<double>::infinity() : read;
    if (player->m_drainedFrames == player->m_pipeline.framesRendered())
        clock.limit = std::numeric_limits<double>::infinity();
    clock.known = true;
}

void PulseAudioQueuePlayer::streamDrained(pa_stream*, int success, void* self)
{
    auto* player = static_cast<PulseAudioQueuePlayer*>(self);
    pa_operation_unref(player->m_drainOperation);
    player->m_drainOperation = nullptr;
    if (success && player->m_drainRequestedFrames == player->m_pipeline.framesRendered()) {
        // The server has taken every frame, also the last few it would otherwise hold back.
        player->m_drainedFrames = player->m_drainRequestedFrames;
        player->m_clock.limit = std::numeric_limits<double>::infinity();
    }
    player->notifyGuiThread();
}

void PulseAudioQueuePlayer::kick(pa_mainloop_api*, void* self)
{
    auto* player = static_cast<PulseAudioQueuePlayer*>(self);
    player->ensureStream();
    player->fillStream();
}

void PulseAudioQueuePlayer::ensureStream()
{
    // Opens the first source here, so no file is read on the GUI thread.
    const auto format = m_pipeline.format();
    if (m_stream || !m_contextReady || m_lostFrame)
        return;
    if (!format) {
        notifyGuiThread();
        return;
    }
    const pa_sample_spec sampleFormat { PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(format->sampleRate),
        static_cast<uint8_t>(format->channels) };
    m_stream = pa_stream_new(m_context, "Speech", &sampleFormat, nullptr);
    if (!m_stream) {
        outputLost();
        return;
    }
    pa_stream_set_state_callback(m_stream, &PulseAudioQueuePlayer::streamStateChanged, this);
    pa_stream_set_write_callback(m_stream, &PulseAudioQueuePlayer::streamWritable, this);
    pa_stream_set_latency_update_callback(m_stream, &PulseAudioQueuePlayer::timingUpdated, this);
    pa_buffer_attr attributes {};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(targetBufferUsec, &sampleFormat));
    attributes.prebuf = static_cast<uint32_t>(pa_usec_to_bytes(requestUsec, &sampleFormat));
    attributes.minreq = static_cast<uint32_t>(pa_usec_to_bytes(requestUsec, &sampleFormat));
    attributes.fragsize = static_cast<uint32_t>(-1);
    // While paused the stream is made corked and filled, so that play has only to uncork it: the
    // server's clock stands still meanwhile. It asks for no timing reports of its own, which would
    // wake the process all through a pause; from the uncork on, every update asks for one.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | (m_paused ? PA_STREAM_START_CORKED : PA_STREAM_AUTO_TIMING_UPDATE));
    m_corked = m_paused;
    m_drainedFrames = -1;
    m_clock = {};
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        dropStream();
        outputLost();
    }
}

void PulseAudioQueuePlayer::fillStream()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    const size_t frameBytes = pa_frame_size(pa_stream_get_sample_spec(m_stream));
    for (;;) {
        size_t bytes = pa_stream_writable_size(m_stream);
        if (bytes == static_cast<size_t>(-1) || bytes < frameBytes)
            return;
        void* data = nullptr;
        if (pa_stream_begin_write(m_stream, &data, &bytes) < 0 || !data)
            return;
        const qsizetype wanted = static_cast<qsizetype>(bytes / frameBytes);
        const qsizetype rendered = m_pipeline.render(static_cast<float*>(data), wanted);
        if (rendered > 0) {
            pa_stream_write(m_stream, data, static_cast<size_t>(rendered) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        } else
            pa_stream_cancel_write(m_stream);
        if (rendered < wanted) {
            // The sources are used up for now. Draining plays the tail even below the start
            // threshold, and tells when the last frame has been played.
            if (!m_drainOperation && m_drainedFrames != m_pipeline.framesRendered()) {
                m_drainRequestedFrames = m_pipeline.framesRendered();
                m_drainOperation = pa_stream_drain(m_stream, &PulseAudioQueuePlayer::streamDrained, this);
            }
            notifyGuiThread();
            return;
        }
    }
}

void PulseAudioQueuePlayer::notifyGuiThread()
{
    QMetaObject::invokeMethod(this, &PulseAudioQueuePlayer::update, Qt::QueuedConnection);
}

// --- either thread, lock held ---

void PulseAudioQueuePlayer::connectContext()
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Lectoria");
    if (!m_context) {
        contextLost();
        return;
    }
    pa_context_set_state_callback(m_context, &PulseAudioQueuePlayer::contextStateChanged, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        contextLost();
}

void PulseAudioQueuePlayer::releaseContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

void PulseAudioQueuePlayer::dropStream()
{
    if (!m_stream)
        return;
    if (m_drainOperation) {
        pa_operation_cancel(m_drainOperation);
        pa_operation_unref(m_drainOperation);
        m_drainOperation = nullptr;
    }
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_CREATING) {
        // The server is still setting it up, and it cannot be disconnected before: it is once ready,
        // or it would be left on the server for the life of the connection.
        pa_stream_set_state_callback(m_stream, &PulseAudioQueuePlayer::disconnectOnceReady, nullptr);
    } else {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
    }
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_corked = false;
}

void PulseAudioQueuePlayer::uncorkStream()
{
    if (!m_stream || !m_corked || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    m_corked = false;
    pa_operation* operation = pa_stream_cork(m_stream, 0, nullptr, nullptr);
    if (!operation) {
        outputLost();
        return;
    }
    pa_operation_unref(operation);
    // The clock starts with the report that follows the uncork.
    requestTiming();
}

qint64 PulseAudioQueuePlayer::heardFrame() const
{
    if (!m_stream || !m_clock.known)
        return 0;
    // Between reports the clock runs on the local one; a report never moves it back.
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_clock.at;
    double frame = m_clock.frame + since.count() * pa_stream_get_sample_spec(m_stream)->rate;
    frame = std::min({ frame, m_clock.limit, static_cast<double>(m_pipeline.framesRendered()) });
    m_clock.lastHeard = std::max(m_clock.lastHeard, static_cast<qint64>(frame));
    return m_clock.lastHeard;
}

void PulseAudioQueuePlayer::requestTiming()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    if (pa_operation* operation = pa_stream_update_timing_info(m_stream, nullptr, nullptr))
        pa_operation_unref(operation);
}

// --- GUI thread ---

void PulseAudioQueuePlayer::scheduleKick()
{
    pa_mainloop_api_once(pa_threaded_mainloop_get_api(m_mainloop), &PulseAudioQueuePlayer::kick, this);
}

void PulseAudioQueuePlayer::restartOutput(double startSeconds)
{
    std::vector<AudioRenderPipeline::Source> sources;
    for (const Item& item : items()) {
        const double start = sources.empty() ? startSeconds : 0.0;
        sources.push_back({ item->serial(), item->filePath(), start, item->duration() });
    }
    m_heldTime = startSeconds;
    if (rate() > 0)
        m_tempo = rate();
    Lock lock(m_mainloop);
    dropStream();
    m_lostFrame.reset();
    m_paused = rate() == 0;
    m_pipeline.restart(std::move(sources), m_tempo);
    scheduleKick();
}

bool PulseAudioQueuePlayer::resumeOutput()
{
    // The stream set up while paused starts where the listener paused, at the tempo it was filled
    // for; any other rate needs a fresh one.
    Lock lock(m_mainloop);
    if (!m_stream || !m_corked || m_lostFrame || m_outputLost || rate() != m_tempo)
        return false;
    m_paused = false;
    uncorkStream();
    return true;
}

void PulseAudioQueuePlayer::queueAppended(const Item& item)
{
    if (items().size() == 1) {
        // A queue that ran dry starts a fresh output rather than waking the drained one.
        restartOutput(0);
    } else {
        Lock lock(m_mainloop);
        m_pipeline.append({ item->serial(), item->filePath(), 0, item->duration() });
        scheduleKick();
    }
    scheduleUpdate();
}

void PulseAudioQueuePlayer::queueCleared()
{
    m_heldTime = 0;
    {
        Lock lock(m_mainloop);
        dropStream();
        m_lostFrame.reset();
        m_pipeline.restart({}, m_tempo);
        m_pipeline.takeFailures();
    }
    m_updateTimer.stop();
}

void PulseAudioQueuePlayer::rateChanged(float previousRate)
{
    if (rate() > 0 && items().empty())
        m_tempo = rate();
    if (items().empty())
        return;
    // Every change but a resume restarts the output where the listener is: a pause leaves the playing
    // stream for a corked one (the playing one's clock would run on until a cork arrived), and
    // buffered audio was stretched for the old rate.
    if (rate() == 0)
        restartOutput(previousRate > 0 ? liveTime() : m_heldTime);
    else if (previousRate == 0 && !resumeOutput())
        restartOutput(m_heldTime);
    else if (rate() != m_tempo)
        restartOutput(liveTime());
    scheduleUpdate();
}

void PulseAudioQueuePlayer::seekRequested(double seconds)
{
    restartOutput(seconds);
    scheduleUpdate();
}

std::optional<AudioRenderPipeline::Position> PulseAudioQueuePlayer::heardPosition() const
{
    Lock lock(m_mainloop);
    return m_pipeline.positionAt(m_lostFrame ? *m_lostFrame : heardFrame());
}

double PulseAudioQueuePlayer::currentTime() const
{
    if (!currentItem())
        return 0;
    return rate() == 0 ? m_heldTime : liveTime();
}

double PulseAudioQueuePlayer::liveTime() const
{
    const Item current = currentItem();
    if (!current)
        return 0;
    const auto position = heardPosition();
    if (!position)
        return 0;
    if (position->serial == current->serial())
        return position->seconds;
    // Playback has moved on and the queue has yet to follow: the current item is over.
    return std::isfinite(current->duration()) ? current->duration() : crossedUpTo();
}

void PulseAudioQueuePlayer::update()
{
    std::vector<AudioRenderPipeline::Failure> failures;
    std::optional<AudioRenderPipeline::Position> position;
    bool lost = false;
    {
        Lock lock(m_mainloop);
        position = m_pipeline.positionAt(m_lostFrame ? *m_lostFrame : heardFrame());
        // Filling a paused stream may find a damaged file early: told once the listener plays.
        if (rate() > 0)
            failures = m_pipeline.takeFailures();
        requestTiming();
        lost = m_outputLost;
    }
    const auto queued = [this](quint64 serial) {
        const auto found = std::find_if(
            items().begin(), items().end(), [serial](const Item& item) { return item->serial() == serial; });
        return found == items().end() ? Item() : *found;
    };
    // Failures are found while decoding, ahead of what is heard: report them while the item is queued.
    const quint64 generation = queueGeneration();
    for (const auto& failure : failures) {
        if (const Item item = queued(failure.serial))
            reportFailedToPlayToEnd(item, failure.error);
    }
    if (queueGeneration() != generation) {
        scheduleUpdate();
        return;
    }
    if (position && queued(position->serial)) {
        // Items before the one heard have played to their end.
        while (!items().empty() && (items().front()->serial() != position->serial || position->ended)) {
            const Item finished = items().front();
            const quint64 generation = queueGeneration();
            crossTo(
                std::isfinite(finished->duration()) ? finished->duration() : std::numeric_limits<double>::infinity());
            if (queueGeneration() != generation)
                break;
            const bool last = finished->serial() == position->serial;
            finishCurrentItem();
            if (queueGeneration() != generation + 1 || last)
                break;
        }
        if (!items().empty() && items().front()->serial() == position->serial)
            crossTo(position->seconds);
    }
    followOutput(lost);
    // Paused, nothing moves: what can still change (the output lost or back) is told by the sound
    // thread, so the timer rests instead of waking the process ten times a second.
    if (rate() == 0)
        m_updateTimer.stop();
    else
        scheduleUpdate();
}

void PulseAudioQueuePlayer::followOutput(bool lost)
{
    bool stopped = false;
    {
        Lock lock(m_mainloop);
        stopped = m_lostFrame.has_value();
    }
    // The output stopped at the frame heard last: it is set to start there, for when the server is back.
    if (stopped && currentItem())
        restartOutput(currentTime());
    if (lost == isOutputAvailable()) {
        m_outputLossReported = false;
        setOutputAvailable(!lost);
    }
    // Once per loss, while the listener wants to hear something.
    const Item current = currentItem();
    if (!lost || !current || rate() == 0 || m_outputLossReported)
        return;
    m_outputLossReported = true;
    reportFailedToPlayToEnd(current,
        std::make_exception_ptr(AudioError(AudioError::outputUnavailable, QStringLiteral("(no sound server)"))));
}

void PulseAudioQueuePlayer::scheduleUpdate()
{
    const Item current = currentItem();
    if (!current) {
        m_updateTimer.stop();
        return;
    }
    double delay = maxUpdateIntervalMs / 1000.0;
    if (rate() > 0) {
        const double now = currentTime();
        double next = nextBoundaryAfter(crossedUpTo());
        if (std::isfinite(current->duration()))
            next = std::min(next, current->duration());
        if (std::isfinite(next))
            delay = std::min(delay, (next - now) / rate());
    }
    m_updateTimer.start(std::max(1, static_cast<int>(std::ceil(delay * 1000))));
}

} // namespace lectoria
