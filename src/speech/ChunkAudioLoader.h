#pragma once

#include "base/async/SharedResult.h"
#include "base/async/Sleeper.h"
#include "base/async/Spawn.h"
#include "speech/CachedChunkAudio.h"
#include "speech/SpeechAudioCache.h"
#include "speech/SpeechSynthesizer.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

// Gives the player one chunk's audio: from the cache, or synthesised, stored and returned. Requests for
// one chunk share one synthesis; at most two syntheses run at once, a freed slot going to the most
// recently requested waiting chunk; a busy service is retried up to three attempts in all.
// Lives on the GUI thread; its state changes only between suspensions.
class ChunkAudioLoader : public QObject {
    Q_OBJECT
public:
    // Back-off waits sleep on `sleeper`, whose real form counts across a suspend of the machine.
    ChunkAudioLoader(std::shared_ptr<SpeechAudioCache> cache, std::shared_ptr<SpeechSynthesizer> service,
        Sleeper& sleeper = BootClockSleeper::shared(), QObject* parent = nullptr);

    // Fails with the cache's error or the synthesis's. Cancelling the caller never stops a generation.
    QCoro::Task<CachedChunkAudio> audio(SpeechChunk chunk, std::shared_ptr<const SpeechDocument> document);

    // The cache the player pins and unpins.
    const std::shared_ptr<SpeechAudioCache>& cache() const { return m_cache; }

    static constexpr int generationSlots = 2;
    static constexpr int maxAttempts = 3;
    // A service's "Retry-After" beyond this would hold a slot for that long with nothing to cancel it.
    static constexpr std::chrono::seconds maxRetryWait { 30 };

    // The wait before the next attempt after a busy answer to attempt `attempt`.
    static std::chrono::nanoseconds retryDelay(std::optional<double> retryAfter, int attempt);

private:
    struct Waiter {
        QString cacheKey;
        SharedResult<void> handle;
    };

    QCoro::Task<CachedChunkAudio> generate(SpeechChunk chunk, std::shared_ptr<const SpeechDocument> document);
    QCoro::Task<void> startGeneration(QString cacheKey);
    void finishGeneration();

    std::shared_ptr<SpeechAudioCache> m_cache;
    std::shared_ptr<SpeechSynthesizer> m_service;
    Sleeper& m_sleeper;
    QHash<QString, SpawnedTask<CachedChunkAudio>> m_inFlight;
    int m_runningGenerations = 0;
    std::vector<Waiter> m_waitingGenerations; // appended and served at the end
};

} // namespace lectoria
