#pragma once

#include "platform/audio/AudioQueuePlayer.h"
#include "platform/audio/AudioRenderPipeline.h"

#include <QTimer>

#include <chrono>
#include <optional>

struct pa_context;
struct pa_mainloop_api;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;
struct timeval;

namespace lectoria {

// The queue player that sounds: MP3 decoding, tempo and output run on the sound server
// connection's own thread; the queue, the clock and every notification live on the GUI thread.
// The current time is that of the sample being heard: the server's playback clock, which
// accounts for the sink's latency, mapped back through the render pipeline.
//
// When the sound server goes away, the position stops at the last sample heard and the output is
// unavailable; a new connection is tried after growing pauses, and once it stands, playback that
// is still wanted goes on from that position.
class PulseAudioQueuePlayer final : public AudioQueuePlayer {
    Q_OBJECT
public:
    explicit PulseAudioQueuePlayer(QObject* parent = nullptr);
    ~PulseAudioQueuePlayer() override;

    Item makeItem(const QString& filePath) override;
    double currentTime() const override;

protected:
    void queueAppended(const Item& item) override;
    void queueCleared() override;
    void rateChanged(float previousRate) override;
    void seekRequested(double seconds) override;

private:
    class Lock;

    // Sound thread (the connection's lock held).
    static void contextStateChanged(pa_context* context, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void disconnectOnceReady(pa_stream* stream, void*);
    static void streamWritable(pa_stream* stream, size_t bytes, void* self);
    static void timingUpdated(pa_stream* stream, void* self);
    static void streamDrained(pa_stream* stream, int success, void* self);
    static void kick(pa_mainloop_api* api, void* self);
    static void reconnect(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    void ensureStream();
    void fillStream();
    void notifyGuiThread();
    void contextLost();
    void outputLost();
    void scheduleReconnect();

    // Sound thread, or the constructor before that thread runs (lock held).
    void connectContext();
    void releaseContext();

    // Either thread, lock held.
    void dropStream();
    void uncorkStream();
    qint64 heardFrame() const;
    void requestTiming();

    // GUI thread.
    void restartOutput(double startSeconds);
    // Uncorks the stream set up while paused; false when the output must restart instead.
    bool resumeOutput();
    void scheduleKick();
    void update();
    void scheduleUpdate();
    std::optional<AudioRenderPipeline::Position> heardPosition() const;
    double liveTime() const;
    void followOutput(bool lost);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_contextReady = false;
    // From a failure of the connection or the stream until a connection or stream is ready again.
    bool m_outputLost = false;
    // The frame heard when the stream was lost, until the output restarts from it.
    std::optional<qint64> m_lostFrame;
    pa_time_event* m_reconnectEvent = nullptr;
    uint64_t m_reconnectDelayUsec = 0;
    bool m_paused = true;
    // The stream was made corked and has not been uncorked yet.
    bool m_corked = false;
    pa_operation* m_drainOperation = nullptr;
    qint64 m_drainRequestedFrames = -1;
    qint64 m_drainedFrames = -1;
    double m_tempo = 1;
    mutable AudioRenderPipeline m_pipeline;
    // The server's last report of the frame being heard, and when it arrived.
    struct Clock {
        bool known = false;
        double frame = 0;
        // How far the clock may run before the next report: the server's read position while
        // it is not playing.
        double limit = 0;
        std::chrono::steady_clock::time_point at;
        qint64 lastHeard = 0;
    };
    mutable Clock m_clock;

    double m_heldTime = 0;
    // Whether the listener has been told of the current loss of the output.
    bool m_outputLossReported = false;
    QTimer m_updateTimer;
};

} // namespace lectoria
