#pragma once

#include "base/async/Spawn.h"
#include "platform/audio/AudioQueuePlayer.h"
#include "speech/CachedChunkAudio.h"
#include "speech/OffsetRange.h"
#include "speech/SpeechDocument.h"
#include "speech/WordTiming.h"

#include <QCoroTask>
#include <QObject>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace lectoria {

class ChunkAudioLoader;
class SpeechAudioCache;

// Plays one speech document chunk after chunk through one queue player: fetches each chunk's audio
// from the loader, keeps it pinned in the cache while queued, keeps about 45 s queued ahead, and
// reports positions and its situation through `onEvent`. Work started before the last `reset` is
// dropped by the generation check after every suspension.
class SpeechPlayer : public QObject {
    Q_OBJECT
public:
    struct Event {
        enum class Kind { position, failed, loading, playing, paused, finished };

        Kind kind = Kind::loading;
        qint64 playhead = 0; // position only
        std::optional<OffsetRange> spoken; // position only: the word being spoken
        std::exception_ptr error; // failed only

        static Event position(qint64 playhead, std::optional<OffsetRange> spoken)
        {
            return { Kind::position, playhead, spoken, nullptr };
        }
        static Event failed(std::exception_ptr error) { return { Kind::failed, 0, std::nullopt, std::move(error) }; }
        static Event loading() { return { Kind::loading, 0, std::nullopt, nullptr }; }
        static Event playing() { return { Kind::playing, 0, std::nullopt, nullptr }; }
        static Event paused() { return { Kind::paused, 0, std::nullopt, nullptr }; }
        static Event finished() { return { Kind::finished, 0, std::nullopt, nullptr }; }

        // Errors compare by presence only.
        bool operator==(const Event& other) const
        {
            return kind == other.kind && playhead == other.playhead && spoken == other.spoken
                && static_cast<bool>(error) == static_cast<bool>(other.error);
        }
        QString toString() const;
    };

    // Where a start begins: a UTF-16 offset into the document text, or seconds into the chunk's audio.
    struct TextOffset {
        qint64 offset = 0;
    };
    struct Seconds {
        double seconds = 0;
    };
    using StartPoint = std::variant<TextOffset, Seconds>;

    // Ahead of the current item, at least this much audio is kept queued while chunks remain.
    static constexpr double prefetchSeconds = 45.0;

    SpeechPlayer(ChunkAudioLoader& loader, std::unique_ptr<AudioQueuePlayer> engine, QObject* parent = nullptr);
    ~SpeechPlayer() override;

    // Every event goes here, synchronously; dropped while none is set.
    std::function<void(const Event&)> onEvent;

    ChunkAudioLoader& loader() const { return m_loader; }
    AudioQueuePlayer& engine() const { return *m_engine; }

    const std::shared_ptr<const SpeechDocument>& document() const { return m_document; }
    void setDocument(std::shared_ptr<const SpeechDocument> document) { m_document = std::move(document); }
    qint64 playhead() const { return m_playhead; }
    void setPlayhead(qint64 playhead) { m_playhead = playhead; }

    float rate() const { return m_rate; }
    // Applies at once while sounding; a paused player resumes at it.
    void setRate(float rate);

    // Starts the chunk holding `offset` (clamped to the text), playing from that offset; at or past
    // the end of the last chunk the document finishes.
    void playFrom(qint64 offset);
    void play();
    // Queues the start at the playhead, paused, when its audio is already cached, so that a later
    // `play` sounds at once; tells nothing, and a failure leaves the player as it was.
    void cue();
    void pause();
    void reset();
    void finish();
    void publishPosition();
    // Moves playback by `seconds` (negative: back), across chunks by their real audio durations.
    void skip(double seconds);

    // The chunk and the seconds into it that lie `seconds` beyond the end (or, negative, before the
    // start) of chunk `index`; none past the end of the document.
    QCoro::Task<std::optional<std::pair<qint64, double>>> resolveSecondsOffset(qint64 index, double seconds);
    static QCoro::Task<double> audioDuration(const CachedChunkAudio& audio);

    // The last word whose start (in 1/600 s ticks) is not after `time`; none before the first word.
    static std::optional<qsizetype> wordRange(double time, const std::vector<WordTiming>& words);
    // The start time of the word holding `offset` (relative to the chunk), else of the nearest word
    // after it, else 0 (no seek).
    static double seekTime(qint64 offset, const std::vector<WordTiming>& words);

    bool isStarting() const { return m_startTask.has_value(); }
    bool isPrefetching() const { return m_prefetchTask.has_value(); }
    bool wantsPlayback() const { return m_wantsPlayback; }
    bool isCued() const { return m_cued; }
    std::optional<qint64> currentIndex() const { return m_currentIndex; }
    qsizetype queuedCount() const { return static_cast<qsizetype>(m_queue.size()); }

private:
    struct Entry {
        qint64 index = 0;
        AudioQueuePlayer::Item item;
        CachedChunkAudio audio;
        QMetaObject::Connection statusObservation;
    };
    using EntryPtr = std::shared_ptr<Entry>;

    void start(qint64 index, bool play, StartPoint point);
    qint64 startOffset() const;
    QCoro::Task<void> runStart(qint64 index, StartPoint point, quint64 generation, CancellationToken token);
    QCoro::Task<void> runPrefetch(quint64 generation);
    QCoro::Task<void> seekEngine(double seconds);
    // Pins the audio for as long as it is queued; a pin taken by work that went stale meanwhile is
    // given back at once (false).
    static QCoro::Task<bool> pinUnlessStale(
        std::shared_ptr<SpeechAudioCache> cache, QString cacheKey, std::function<bool()> stale);
    // Appends the chunk's entry to the queue and its item to the engine.
    EntryPtr enqueue(qint64 index, const CachedChunkAudio& audio);
    EntryPtr makeEntry(qint64 index, const CachedChunkAudio& audio);
    void installBoundaryObserver(const Entry& entry);
    void removeBoundaryObserver();
    void schedulePrefetch();
    double queuedSecondsAhead() const;
    void currentItemDidChange();
    void itemStatusDidChange(const AudioQueuePlayer::Item& item);
    void itemFailedToPlayToEnd(const AudioQueuePlayer::Item& item, std::exception_ptr error);
    // The queued item cannot be played: reset and report the failure. Audio that cannot be decoded is
    // dropped so the next attempt synthesises it again; for a lost sound output it stays. The key is a
    // copy: the reset drops its entry.
    void failUnplayableEntry(const AudioQueuePlayer::Item& item, std::exception_ptr error);
    void failUnplayableAudio(QString cacheKey, std::exception_ptr error);
    void unpin(const QString& cacheKey);
    void emitEvent(const Event& event);

    ChunkAudioLoader& m_loader;
    std::unique_ptr<AudioQueuePlayer> m_engine;
    std::shared_ptr<const SpeechDocument> m_document;
    float m_rate = 1.0f;
    bool m_wantsPlayback = false;
    // A cue's start is running, silent until play is pressed.
    bool m_cueing = false;
    // The queue holds a finished cue that play has yet to sound.
    bool m_cued = false;
    quint64 m_generation = 0;
    std::deque<EntryPtr> m_queue;
    std::optional<qint64> m_currentIndex;
    std::optional<qint64> m_lastEnqueuedIndex;
    std::optional<SpawnedTask<void>> m_startTask;
    std::optional<SpawnedTask<void>> m_prefetchTask;
    std::optional<AudioQueuePlayer::ObserverToken> m_boundaryObserver;
    qint64 m_playhead = 0;
};

} // namespace lectoria
