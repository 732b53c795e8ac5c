/*
 * Plays chunk audio through one engine queue. A start clears everything, then a coroutine loads
 * the chunk, pins it, queues it, waits until it is ready and seeks before sounding; a prefetch
 * loop then appends the following chunks, and the engine's item changes drop played entries from
 * the front. `reset` raises a generation number, and resumed work compares it with the number it
 * began with before changing the player. Event handlers run synchronously and may call back into
 * the player, so the generation is also compared after some of the events.
 */
#include "speech/SpeechPlayer.h"

#include "base/async/Coroutines.h"
#include "base/async/SharedResult.h"
#include "platform/audio/AudioDuration.h"
#include "platform/audio/AudioError.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/PlayerItemReadiness.h"
#include "speech/SpeechAudioCache.h"
#include "speech/SpeechPlaybackError.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

// Seeks, boundary times and the word lookup all round a time to the nearest 1/600 s, so that a word's
// start, the boundary observed for it and the playhead time it is looked up by fall on the same tick.
// The audio engine itself takes times in seconds of any precision; the rounding is the designed one.
constexpr double ticksPerSecond = 600.0;

double toTicks(double seconds)
{
    return std::round(seconds * ticksPerSecond);
}

// For example 0.1234 s is 74.04 ticks, which rounds to 74 and gives about 0.12333 s.
double atTickResolution(double seconds)
{
    return toTicks(seconds) / ticksPerSecond;
}

OffsetRange shifted(const OffsetRange& range, qint64 by)
{
    return OffsetRange { range.start + by, range.end + by };
}

} // namespace

QString SpeechPlayer::Event::toString() const
{
    switch (kind) {
    case Kind::position:
        return spoken ? QStringLiteral("position(%1, %2..<%3)").arg(playhead).arg(spoken->start).arg(spoken->end)
                      : QStringLiteral("position(%1)").arg(playhead);
    case Kind::failed:
        return QStringLiteral("failed");
    case Kind::loading:
        return QStringLiteral("loading");
    case Kind::playing:
        return QStringLiteral("playing");
    case Kind::paused:
        return QStringLiteral("paused");
    case Kind::finished:
        return QStringLiteral("finished");
    }
    return {};
}

SpeechPlayer::SpeechPlayer(ChunkAudioLoader& loader, std::unique_ptr<AudioQueuePlayer> engine, QObject* parent)
    : QObject(parent)
    , m_loader(loader)
    , m_engine(std::move(engine))
{
    m_engine->setDefaultRate(m_rate);
    // Handled a little after the change, never inside the engine's notification.
    connect(m_engine.get(), &AudioQueuePlayer::currentItemChanged, this, &SpeechPlayer::currentItemDidChange,
        Qt::QueuedConnection);
    connect(m_engine.get(), &AudioQueuePlayer::failedToPlayToEnd, this, &SpeechPlayer::itemFailedToPlayToEnd);
}

SpeechPlayer::~SpeechPlayer()
{
    // The engine's notifications must not reach a half-destroyed player.
    m_engine->disconnect(this);
}

void SpeechPlayer::setRate(float rate)
{
    m_rate = rate;
    m_engine->setDefaultRate(rate);
    // A rate of 0 counts as not sounding: then only the stored rates change, and `play` passes
    // `m_rate` on when it resumes.
    if (m_engine->rate() != 0)
        m_engine->setRate(rate);
}

void SpeechPlayer::emitEvent(const Event& event)
{
    if (onEvent)
        onEvent(event);
}

// Ends all playback and pending work but keeps the document and `m_playhead`, so that a later
// `play` can resume from there.
void SpeechPlayer::reset()
{
    // Raised first, so that work resumed by the teardown below already finds itself stale.
    ++m_generation;
    if (m_startTask) {
        m_startTask->cancel();
        m_startTask.reset();
    }
    if (m_prefetchTask) {
        m_prefetchTask->cancel();
        m_prefetchTask.reset();
    }
    m_wantsPlayback = false;
    // Callers that must know whether a cue was running have to read this before they call `reset`.
    m_cueing = false;
    m_cued = false;
    removeBoundaryObserver();
    m_engine->pause();
    m_engine->removeAllItems();
    // The queue is emptied before its entries are released, so nothing that calls back in during
    // the loop can give the same pin back twice.
    auto queue = std::exchange(m_queue, {});
    for (const auto& entry : queue) {
        QObject::disconnect(entry->statusObservation);
        unpin(entry->audio.cacheKey);
    }
    m_currentIndex.reset();
    m_lastEnqueuedIndex.reset();
}

void SpeechPlayer::unpin(const QString& cacheKey)
{
    // Not tied to a generation: every pin is given back.
    detach(m_loader.cache()->unpin(cacheKey), this);
}

void SpeechPlayer::finish()
{
    // The playhead is set to the text's length after the reset; `startOffset` reads that as a
    // finished text, so the next `play` begins at 0.
    reset();
    if (m_document) {
        m_playhead = m_document->length;
        emitEvent(Event::position(m_playhead, std::nullopt));
    }
    emitEvent(Event::finished());
}

void SpeechPlayer::play()
{
    if (!m_document)
        return;
    // A running start sounds once its item is ready and the exact seek is done; its item may
    // already be queued, so this is checked before the queue.
    if (m_startTask) {
        m_wantsPlayback = true;
        // A cue told nothing; from here on it is a start.
        if (std::exchange(m_cueing, false))
            emitEvent(Event::loading());
        return;
    }
    if (!m_queue.empty()) {
        const bool cued = std::exchange(m_cued, false);
        // Taken before the event, because the handler may reset or restart the player.
        const quint64 generation = m_generation;
        m_wantsPlayback = true;
        m_engine->playImmediately(m_rate);
        emitEvent(Event::playing());
        // A finished cue published no position and scheduled no prefetch, so both are made up for
        // here, unless the handler has moved the player on.
        if (cued && m_generation == generation) {
            publishPosition();
            schedulePrefetch();
        }
        return;
    }
    const qint64 offset = startOffset();
    if (auto index = m_document->chunkIndexContaining(offset))
        start(*index, true, TextOffset { offset });
    else
        finish();
}

qint64 SpeechPlayer::startOffset() const
{
    // With a length of 900, a playhead of 899 is kept, while 900 starts over at 0, as does a
    // negative one.
    return m_playhead < m_document->length ? std::max<qint64>(m_playhead, 0) : 0;
}

void SpeechPlayer::cue()
{
    if (!m_document || m_startTask || !m_queue.empty())
        return;
    const qint64 offset = startOffset();
    const auto index = m_document->chunkIndexContaining(offset);
    if (!index)
        return;
    // The queue is empty here, but a prefetch may still be loading; ending it keeps it from
    // queueing its chunk alongside the cue.
    reset();
    const quint64 generation = m_generation;
    m_currentIndex = *index;
    m_cueing = true;
    m_startTask = spawn(this, [this, index = *index, offset, generation](CancellationToken token) {
        return runStart(index, TextOffset { offset }, generation, std::move(token));
    });
}

void SpeechPlayer::playFrom(qint64 offset)
{
    if (!m_document)
        return;
    offset = std::clamp<qint64>(offset, 0, m_document->length);
    if (auto index = m_document->chunkIndexContaining(offset))
        start(*index, true, TextOffset { offset });
    else
        finish();
}

void SpeechPlayer::pause()
{
    // A start that is still running reads this flag when it is ready, and then stays paused
    // instead of sounding.
    m_wantsPlayback = false;
    m_engine->pause();
    publishPosition();
    emitEvent(Event::paused());
}

void SpeechPlayer::start(qint64 index, bool play, StartPoint point)
{
    if (!m_document)
        return;
    reset();
    const quint64 generation = m_generation;
    m_currentIndex = index;
    m_wantsPlayback = play;
    // A start given in seconds has no text offset yet; its playhead comes from `publishPosition`
    // once the engine has reached the spot.
    if (const auto* text = std::get_if<TextOffset>(&point)) {
        m_playhead = text->offset;
        emitEvent(Event::position(m_playhead, std::nullopt));
    }
    emitEvent(Event::loading());
    if (m_generation != generation)
        return; // the owner reset the player while handling the events
    m_startTask = spawn(this, [this, index, point, generation](CancellationToken token) {
        return runStart(index, point, generation, std::move(token));
    });
}

QCoro::Task<void> SpeechPlayer::runStart(qint64 index, StartPoint point, quint64 generation, CancellationToken token)
{
    QPointer<SpeechPlayer> self(this);
    // `self` is tested first, since the generation cannot be read from a player that was deleted
    // during a suspension. `this` may be used again only after this test has passed.
    auto stale = [&] { return !self || self->m_generation != generation; };
    // Held locally, so that a `setDocument` during a suspension does not change the text this
    // start works on.
    const auto document = m_document;
    const SpeechChunk chunk = document->chunks[static_cast<size_t>(index)];
    ChunkAudioLoader& loader = m_loader;

    CachedChunkAudio audio;
    std::exception_ptr failure;
    std::optional<CachedChunkAudio> cached;
    if (m_cueing) {
        // A cue takes only audio already at hand: nothing is synthesised before play is pressed.
        auto looking = loader.cache()->cachedAudio(chunk.cacheKey, chunk.text.size());
        try {
            cached = co_await looking;
        } catch (...) {
            failure = std::current_exception();
        }
        if (stale())
            co_return;
        // If play was pressed during the lookup, `m_cueing` is already false, and a miss goes on
        // to an ordinary load instead of ending here.
        if (!cached && m_cueing) {
            reset();
            co_return;
        }
    }
    if (cached) {
        audio = std::move(*cached);
    } else {
        // A failed lookup gets this far only when play has turned the cue into a start, so the
        // outcome of the load replaces it.
        failure = nullptr;
        auto loading = loader.audio(chunk, document);
        try {
            audio = co_await loading;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        if (!stale()) {
            // Read before the reset clears it: a failed cue ends without an event.
            const bool report = !m_cueing;
            reset();
            if (report)
                emitEvent(Event::failed(failure));
        }
        co_return;
    }
    if (stale())
        co_return;

    // The pin comes before the entry, so each queued entry owns one pin, given back when it leaves
    // `m_queue`. On false the pin has already been returned.
    auto pinning = pinUnlessStale(loader.cache(), audio.cacheKey, stale);
    if (!co_await pinning)
        co_return;
    // The local pointer keeps the entry and its item alive through the wait, even if a reset
    // empties the queue meanwhile.
    const EntryPtr entry = enqueue(index, audio);

    auto readiness = waitUntilReadyToPlay(entry->item, token);
    try {
        co_await readiness;
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure, so that an error surfacing after a reset is dropped and not
    // reported against whatever runs now.
    if (stale())
        co_return;
    if (failure) {
        failUnplayableAudio(audio.cacheKey, failure);
        co_return;
    }

    // Word ranges count from the chunk's start: offset 412 in a chunk starting at 400 is looked up
    // as 12. An offset in the blank stretch before the chunk gives a negative number, for which
    // `seekTime` picks the earliest word in the text.
    const double seekTo = std::holds_alternative<Seconds>(point)
        ? std::get<Seconds>(point).seconds
        : seekTime(std::get<TextOffset>(point).offset - chunk.range.start, audio.words);
    if (seekTo > 0) {
        auto seeking = seekEngine(seekTo);
        co_await seeking;
        if (stale())
            co_return;
    }

    // While this was set, `currentItemDidChange` ignored the engine, `skip` did nothing and `play`
    // only recorded the wish. It has to be cleared before `schedulePrefetch`, which refuses to run
    // during a start.
    m_startTask.reset();
    installBoundaryObserver(*entry);
    if (std::exchange(m_cueing, false)) {
        // Queued and paused at the start point; play sounds it.
        m_cued = true;
        co_return;
    }
    if (m_wantsPlayback) {
        m_engine->playImmediately(m_rate);
        emitEvent(Event::playing());
    } else {
        emitEvent(Event::paused());
    }
    // The handler of the event just sent may have reset the player or started another chunk.
    if (stale())
        co_return;
    publishPosition();
    schedulePrefetch();
}

QCoro::Task<void> SpeechPlayer::seekEngine(double seconds)
{
    // The callback settles the result through its own copy and ignores the flag it is given, so
    // the wait ends whether that is true or false.
    SharedResult<void> done;
    m_engine->seek(atTickResolution(seconds), [done](bool) mutable { done.setValue(); });
    co_await done;
}

QCoro::Task<bool> SpeechPlayer::pinUnlessStale(
    std::shared_ptr<SpeechAudioCache> cache, QString cacheKey, std::function<bool()> stale)
{
    // A reset during this wait cannot return the pin, because no entry in `m_queue` stands for it
    // yet; hence the check afterwards. The cache is held by shared pointer and the function is
    // static, so the pin can be returned even when the player is gone.
    auto pinning = cache->pin(cacheKey);
    co_await pinning;
    if (!stale())
        co_return true;
    auto unpinning = cache->unpin(cacheKey);
    co_await unpinning;
    co_return false;
}

SpeechPlayer::EntryPtr SpeechPlayer::enqueue(qint64 index, const CachedChunkAudio& audio)
{
    const EntryPtr entry = makeEntry(index, audio);
    // `m_queue` mirrors the engine's queue in the same order. The entry goes in first, so that a
    // notification raised by the append can already find it.
    m_queue.push_back(entry);
    m_lastEnqueuedIndex = index;
    m_engine->append(entry->item);
    return entry;
}

SpeechPlayer::EntryPtr SpeechPlayer::makeEntry(qint64 index, const CachedChunkAudio& audio)
{
    auto entry = std::make_shared<Entry>();
    entry->index = index;
    entry->audio = audio;
    entry->item = m_engine->makeItem(audio.fileURL.toLocalFile());
    // The connection lives on the item itself, so capturing a strong pointer in its handler would
    // keep the item alive through its own signal.
    std::weak_ptr<AudioPlayerItem> weakItem = entry->item;
    entry->statusObservation = connect(entry->item.get(), &AudioPlayerItem::statusChanged, this, [this, weakItem] {
        if (auto item = weakItem.lock())
            itemStatusDidChange(item);
    });
    return entry;
}

void SpeechPlayer::publishPosition()
{
    if (!m_document || m_queue.empty())
        return;
    const Entry& entry = *m_queue.front();
    const SpeechChunk& chunk = m_document->chunks[static_cast<size_t>(entry.index)];
    // Without word timings the whole chunk is reported as the spoken range.
    if (entry.audio.words.empty()) {
        m_playhead = chunk.range.start;
        emitEvent(Event::position(m_playhead, chunk.range));
        return;
    }
    const auto word = wordRange(m_engine->currentTime(), entry.audio.words);
    // The time is still before the first word: the playhead rests at the chunk's start and no
    // range is reported as spoken.
    if (!word) {
        m_playhead = chunk.range.start;
        emitEvent(Event::position(m_playhead, std::nullopt));
        return;
    }
    // A word at 5..<9 in a chunk starting at 400 is reported as 405..<409.
    const auto spoken = shifted(entry.audio.words[static_cast<size_t>(*word)].range, chunk.range.start);
    m_playhead = spoken.start;
    emitEvent(Event::position(m_playhead, spoken));
}

std::optional<qsizetype> SpeechPlayer::wordRange(double time, const std::vector<WordTiming>& words)
{
    // The words must be in order of time. With starts at 0, 0.5 and 1.0 s, a time of 0.7 ends with
    // `low` at 2 and gives word 1. The starts are rounded like the boundary times, so a playhead
    // exactly on a boundary counts as having reached that word.
    qsizetype low = 0;
    qsizetype high = static_cast<qsizetype>(words.size());
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (atTickResolution(words[static_cast<size_t>(middle)].time) <= time)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0)
        return std::nullopt;
    return low - 1;
}

double SpeechPlayer::seekTime(qint64 offset, const std::vector<WordTiming>& words)
{
    // A full scan, so the words need not be in text order. With words at 0..<4 and 5..<9, offsets
    // 4 and 6 both give the second word's time, and offset 9 gives 0, the start of the audio.
    const WordTiming* next = nullptr;
    for (const WordTiming& word : words) {
        if (word.range.start <= offset && offset < word.range.end)
            return word.time;
        if (word.range.start >= offset && (!next || word.range.start < next->range.start))
            next = &word;
    }
    return next ? next->time : 0;
}

void SpeechPlayer::installBoundaryObserver(const Entry& entry)
{
    removeBoundaryObserver();
    std::vector<double> times;
    times.reserve(entry.audio.words.size());
    for (const WordTiming& word : entry.audio.words)
        times.push_back(atTickResolution(word.time));
    // No observer is set for a chunk without timings; its position is published only by the direct
    // calls to `publishPosition`.
    if (times.empty())
        return;
    QPointer<SpeechPlayer> self(this);
    m_boundaryObserver = m_engine->addBoundaryTimeObserver(std::move(times), [self] {
        if (self)
            self->publishPosition();
    });
}

void SpeechPlayer::removeBoundaryObserver()
{
    if (m_boundaryObserver) {
        m_engine->removeTimeObserver(*m_boundaryObserver);
        m_boundaryObserver.reset();
    }
}

void SpeechPlayer::schedulePrefetch()
{
    // One prefetch runs at a time, and none during a start, which calls this itself once it has
    // sounded.
    if (m_prefetchTask || m_startTask || !m_document)
        return;
    const quint64 generation = m_generation;
    m_prefetchTask = spawn(this, [this, generation](CancellationToken) { return runPrefetch(generation); });
}

QCoro::Task<void> SpeechPlayer::runPrefetch(quint64 generation)
{
    QPointer<SpeechPlayer> self(this);
    auto stale = [&] { return !self || self->m_generation != generation; };
    ChunkAudioLoader& loader = m_loader;
    while (!stale() && m_document) {
        // The last queued index stays recorded after its chunk has played, so a queue that ran dry
        // continues with the chunk after it.
        const auto last = m_lastEnqueuedIndex ? m_lastEnqueuedIndex : m_currentIndex;
        if (!last)
            break;
        const qint64 next = *last + 1;
        if (next >= static_cast<qint64>(m_document->chunks.size()) || queuedSecondsAhead() >= prefetchSeconds)
            break;
        const auto document = m_document;
        CachedChunkAudio audio;
        std::exception_ptr failure;
        auto loading = loader.audio(document->chunks[static_cast<size_t>(next)], document);
        try {
            audio = co_await loading;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Reported only when the listener is waiting for this very chunk; otherwise it is
            // asked for again once the queue runs dry.
            if (!stale() && m_queue.empty() && m_wantsPlayback) {
                reset();
                emitEvent(Event::failed(failure));
            }
            break;
        }
        if (stale())
            break;
        auto pinning = pinUnlessStale(loader.cache(), audio.cacheKey, stale);
        if (!co_await pinning)
            break;
        // If the queue had run dry, sounding this chunk is left to `currentItemDidChange`.
        enqueue(next, audio);
    }
    // After a reset the member may already hold a newer prefetch, so only a run that is still
    // current clears it. Clearing it lets `schedulePrefetch` start the next one.
    if (!stale())
        m_prefetchTask.reset();
}

double SpeechPlayer::queuedSecondsAhead() const
{
    if (!m_document)
        return 0;
    double total = 0;
    // Counting starts behind the front entry, the one being played. A duration not yet known is
    // replaced by the chunk's estimate: 20 s known and 15 s estimated make 35, below the 45 s
    // limit, so another chunk is fetched.
    for (size_t i = 1; i < m_queue.size(); ++i) {
        const double duration = m_queue[i]->item->duration();
        total += std::isfinite(duration) ? duration
                                         : m_document->chunks[static_cast<size_t>(m_queue[i]->index)].estimatedDuration;
    }
    return total;
}

void SpeechPlayer::currentItemDidChange()
{
    // This arrives through the event loop, so it may come after a reset, which leaves no current
    // index, or during a new start, which looks after its own item.
    if (m_startTask || !m_document || !m_currentIndex)
        return;
    const auto current = m_engine->currentItem();
    // Several items may have passed by the time this runs, so entries are dropped until the front
    // is the engine's current item, or all of them when it has none.
    while (!m_queue.empty() && (!current || m_queue.front()->item != current)) {
        const EntryPtr gone = m_queue.front();
        m_queue.pop_front();
        QObject::disconnect(gone->statusObservation);
        unpin(gone->audio.cacheKey);
    }
    removeBoundaryObserver();
    if (!m_queue.empty()) {
        const EntryPtr entry = m_queue.front();
        m_currentIndex = entry->index;
        installBoundaryObserver(*entry);
        const quint64 generation = m_generation;
        if (m_wantsPlayback) {
            m_engine->playImmediately(m_rate);
            emitEvent(Event::playing());
        }
        if (m_generation != generation)
            return;
        publishPosition();
        schedulePrefetch();
        return;
    }
    const qint64 last = m_lastEnqueuedIndex ? *m_lastEnqueuedIndex : *m_currentIndex;
    if (last + 1 < static_cast<qint64>(m_document->chunks.size())) {
        // The queue ran dry with chunks left: the index moves on to the chunk now awaited. A
        // prefetch already under way is left to deliver it, otherwise one is started.
        m_currentIndex = last + 1;
        const quint64 generation = m_generation;
        if (m_wantsPlayback)
            emitEvent(Event::loading());
        if (m_generation == generation)
            schedulePrefetch();
    } else {
        finish();
    }
}

void SpeechPlayer::itemStatusDidChange(const AudioQueuePlayer::Item& item)
{
    if (item->status() != AudioPlayerItem::Status::failed)
        return;
    const std::exception_ptr error = item->error() ? item->error() : std::make_exception_ptr(SpeechPlaybackError());
    QPointer<SpeechPlayer> self(this);
    // Deferred because the failure path resets the player, which would release the item inside its
    // own status signal. The lambda's copy of `item` keeps it alive until then.
    QMetaObject::invokeMethod(
        this,
        [self, item, error] {
            if (self)
                self->failUnplayableEntry(item, error);
        },
        Qt::QueuedConnection);
}

void SpeechPlayer::itemFailedToPlayToEnd(const AudioQueuePlayer::Item& item, std::exception_ptr error)
{
    if (!item)
        return;
    failUnplayableEntry(item, error ? error : std::make_exception_ptr(SpeechPlaybackError()));
}

void SpeechPlayer::failUnplayableEntry(const AudioQueuePlayer::Item& item, std::exception_ptr error)
{
    const auto found
        = std::find_if(m_queue.begin(), m_queue.end(), [&](const EntryPtr& entry) { return entry->item == item; });
    // An item that is no longer queued has been played past or reset away, so its failure is
    // dropped. One failure reported by both signals therefore yields a single event, as the first
    // report empties the queue.
    if (found == m_queue.end())
        return;
    failUnplayableAudio((*found)->audio.cacheKey, error);
}

void SpeechPlayer::failUnplayableAudio(QString cacheKey, std::exception_ptr error)
{
    const bool report = !m_cueing;
    reset();
    // A lost sound output says nothing about the audio: it stays for the next play.
    if (!AudioError::isOutputFailure(error))
        detach(m_loader.cache()->removeAudio(cacheKey), this);
    if (report)
        emitEvent(Event::failed(error));
}

void SpeechPlayer::skip(double seconds)
{
    if (m_queue.empty() || m_startTask)
        return;
    const double now = m_engine->currentTime();
    const double duration = m_queue.front()->item->duration();
    if (!std::isfinite(duration))
        return;
    const double target = now + seconds;
    const quint64 generation = m_generation;
    QPointer<SpeechPlayer> self(this);

    // A target inside the current item needs only a seek. One equal to the duration is not inside:
    // it goes on to the next chunk with a remainder of 0.
    if (target >= 0 && target < duration) {
        spawn(this, [this, self, target, generation](CancellationToken) -> QCoro::Task<void> {
            auto seeking = seekEngine(target);
            co_await seeking;
            if (self && self->m_generation == generation)
                publishPosition();
        });
        return;
    }

    // At 8 s of a 10 s item, skipping 15 s gives a target of 23 and a remainder of 13 s past its
    // end; skipping back 15 s gives -7, which is 7 s before its start.
    const double remainder = target >= duration ? target - duration : target;
    const bool play = m_wantsPlayback;
    const qint64 index = m_queue.front()->index;
    spawn(this, [this, self, index, remainder, play, generation](CancellationToken) -> QCoro::Task<void> {
        std::optional<std::pair<qint64, double>> landing;
        std::exception_ptr failure;
        auto resolving = resolveSecondsOffset(index, remainder);
        try {
            landing = co_await resolving;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_generation != generation)
            co_return;
        if (failure) {
            reset();
            emitEvent(Event::failed(failure));
        } else if (!landing) {
            finish();
        } else {
            start(landing->first, play, Seconds { landing->second });
        }
    });
}

QCoro::Task<std::optional<std::pair<qint64, double>>> SpeechPlayer::resolveSecondsOffset(qint64 index, double seconds)
{
    const auto document = m_document;
    if (!document)
        co_return std::nullopt;
    ChunkAudioLoader& loader = m_loader;
    const auto count = static_cast<qint64>(document->chunks.size());
    // Every chunk visited has its audio fetched through the loader to be measured. The lambda
    // captures the loader and the document, so no member of the player is read after a suspension.
    auto measure = [&loader, document](qint64 at) -> QCoro::Task<double> {
        auto loading = loader.audio(document->chunks[static_cast<size_t>(at)], document);
        const CachedChunkAudio audio = co_await loading;
        auto measuring = audioDuration(audio);
        const double duration = co_await measuring;
        co_return duration;
    };

    if (seconds >= 0) {
        qint64 at = index + 1;
        if (at < 0 || at >= count)
            co_return std::nullopt;
        double remaining = seconds;
        while (true) {
            // With 13 s remaining and next chunks of 10 and 12 s, the first is used up and the
            // landing is 3 s into the second. The comparison is strict, so an exact fit lands at 0
            // of the following chunk.
            const double duration = co_await measure(at);
            if (duration > remaining)
                co_return std::pair { at, remaining };
            if (at + 1 >= count)
                co_return std::nullopt;
            remaining -= duration;
            ++at;
        }
    }

    qint64 at = index - 1;
    if (at < 0)
        co_return std::pair<qint64, double> { 0, 0.0 };
    double remaining = -seconds;
    while (true) {
        // Going back 7 s over a 5 s chunk leaves 2 s, which in a 9 s chunk before it lands at 7 s.
        // Running out of chunks lands at the very start of the document instead of giving none.
        const double duration = co_await measure(at);
        if (duration >= remaining)
            co_return std::pair { at, duration - remaining };
        if (at == 0)
            co_return std::pair<qint64, double> { 0, 0.0 };
        remaining -= duration;
        --at;
    }
}

QCoro::Task<double> SpeechPlayer::audioDuration(const CachedChunkAudio& audio)
{
    // The qualified name selects the free function; unqualified, the call would find this member
    // instead.
    return lectoria::audioDuration(audio.fileURL.toLocalFile());
}

} // namespace lectoria
