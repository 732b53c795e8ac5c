/*
 * Turns a chunk request into stored audio, with one synthesis per key and a bounded number
 * running. A request tries the cache first, then joins the task kept in m_inFlight for its key, or
 * spawns generate and enters it there. A generation takes a slot through startGeneration,
 * synthesises, stores, and gives the slot back through finishGeneration whether it succeeded or
 * failed. The loader may be destroyed during a suspension, so the coroutines hold their own shared
 * pointers and check a QPointer before touching members again.
 */
#include "speech/ChunkAudioLoader.h"

#include "base/AppError.h"
#include "speech/SpeechServiceError.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace lectoria {

ChunkAudioLoader::ChunkAudioLoader(std::shared_ptr<SpeechAudioCache> cache, std::shared_ptr<SpeechSynthesizer> service,
    Sleeper& sleeper, QObject* parent)
    : QObject(parent)
    , m_cache(std::move(cache))
    , m_service(std::move(service))
    , m_sleeper(sleeper)
{
}

std::chrono::nanoseconds ChunkAudioLoader::retryDelay(std::optional<double> retryAfter, int attempt)
{
    // Without a usable hint the wait doubles: 1 second after attempt 1, 2 seconds after attempt 2.
    double seconds = std::ldexp(1.0, attempt - 1);
    // A finite hint replaces the doubling and is clamped, so 120 becomes 30 and -5 becomes 0. NaN
    // would pass through the clamp and has no valid conversion to a duration.
    if (retryAfter && std::isfinite(*retryAfter))
        seconds = std::clamp(*retryAfter, 0.0, double(maxRetryWait.count()));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

QCoro::Task<CachedChunkAudio> ChunkAudioLoader::audio(SpeechChunk chunk, std::shared_ptr<const SpeechDocument> document)
{
    const QPointer<ChunkAudioLoader> self(this);
    const QString key = chunk.cacheKey;
    const auto cache = m_cache;
    std::optional<CachedChunkAudio> cached = co_await cache->cachedAudio(key, chunk.text.size());
    if (cached)
        co_return std::move(*cached);
    if (!self)
        throw CancellationError();

    // From here to the insertion nothing suspends, so one key never gets two generations.
    if (const auto running = m_inFlight.constFind(key); running != m_inFlight.cend()) {
        // A copy, because the hash may change while this request is suspended, which would
        // invalidate the iterator.
        const SpawnedTask<CachedChunkAudio> task = *running;
        // A repeated request moves the waiting generation to the front of the line.
        const auto waiter = std::find_if(m_waitingGenerations.begin(), m_waitingGenerations.end(),
            [&key](const Waiter& w) { return w.cacheKey == key; });
        // Nothing is found when the generation already holds a slot; the order then stays as it
        // is.
        if (waiter != m_waitingGenerations.end()) {
            Waiter moved = std::move(*waiter);
            m_waitingGenerations.erase(waiter);
            // The end is served first: with A, B, C waiting, a request for A gives B, C, A, and A
            // runs next.
            m_waitingGenerations.push_back(std::move(moved));
        }
        CachedChunkAudio joined = co_await task;
        co_return joined;
    }

    // Deferred, so the body runs only once the task is in `m_inFlight` and this request waits on it.
    const SpawnedTask<CachedChunkAudio> task
        = spawn(this, [this, chunk, document](CancellationToken) { return generate(chunk, document); });
    m_inFlight.insert(key, task);
    std::optional<CachedChunkAudio> result;
    std::exception_ptr failure;
    try {
        result = co_await task;
    } catch (...) {
        // Kept until the entry is removed below; a failed key left in the hash would hand its old
        // error to later requests.
        failure = std::current_exception();
    }
    if (self)
        self->m_inFlight.remove(key);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<CachedChunkAudio> ChunkAudioLoader::generate(
    SpeechChunk chunk, std::shared_ptr<const SpeechDocument> document)
{
    const QPointer<ChunkAudioLoader> self(this);
    const auto cache = m_cache;
    const auto service = m_service;
    co_await startGeneration(chunk.cacheKey);
    for (int attempt = 1;; ++attempt) {
        // C++ allows no co_await inside a catch handler, so the handlers only record the failure
        // and the wait, and the sleep follows after them.
        std::exception_ptr failure;
        std::optional<std::chrono::nanoseconds> delay;
        try {
            SpeechSynthesizer::Synthesis synthesis = co_await service->synthesize(chunk, document);
            CachedChunkAudio stored
                = co_await cache->storeAudio(std::move(synthesis.mp3Data), std::move(synthesis.words), chunk.cacheKey);
            if (self)
                self->finishGeneration();
            co_return stored;
        } catch (const SpeechServiceError& error) {
            failure = std::current_exception();
            // Attempts 1 and 2 may be followed by a wait; a third busy answer is final, as is any
            // other error.
            if (error.errorCase() == SpeechServiceError::Case::rateLimited && attempt < maxAttempts)
                delay = retryDelay(error.retryAfter(), attempt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (delay && self) {
            // The slot stays held while backing off.
            try {
                co_await self->m_sleeper.sleep(*delay);
                continue;
            } catch (...) {
                // A failed sleep ends the retries, and its error replaces the busy answer.
                failure = std::current_exception();
            }
        }
        if (self)
            self->finishGeneration();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ChunkAudioLoader::startGeneration(QString cacheKey)
{
    if (m_runningGenerations < generationSlots) {
        ++m_runningGenerations;
        co_return;
    }
    // The queue's copy and this one share one result, so setting the first resumes the wait on the
    // second.
    SharedResult<void> handle;
    m_waitingGenerations.push_back(Waiter { std::move(cacheKey), handle });
    // The slot is handed over by finishGeneration; the count does not change.
    co_await handle;
}

void ChunkAudioLoader::finishGeneration()
{
    // The count falls only when nobody waits. With two running and one waiting it stays at 2, so a
    // new request cannot take the slot in between.
    if (m_waitingGenerations.empty()) {
        --m_runningGenerations;
        return;
    }
    // Taken out of the queue before it is set, so whatever resumes finds the queue already up to
    // date.
    SharedResult<void> handle = m_waitingGenerations.back().handle;
    m_waitingGenerations.pop_back();
    handle.setValue();
}

} // namespace lectoria
