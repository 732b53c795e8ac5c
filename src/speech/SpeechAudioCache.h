#pragma once

#include "base/FileError.h"
#include "speech/CachedChunkAudio.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QThreadPool>

#include <optional>
#include <utility>
#include <vector>

namespace lectoria {

// The synthesised audio of speech chunks on disk, in <cache home>/LectoriaMac/SpeechAudio: per chunk an
// MP3 and its word timings, named after the cache key's digest. Keeps its size below 500,000,000
// bytes by evicting the least recently used chunks that nobody has pinned.
//
// Every operation runs on the cache's own one-thread pool, one at a time, so each is atomic with
// respect to the others and no disk work happens on the caller's thread. The index and the pins are
// touched only there.
class SpeechAudioCache {
public:
    SpeechAudioCache();
    ~SpeechAudioCache();
    SpeechAudioCache(const SpeechAudioCache&) = delete;
    SpeechAudioCache& operator=(const SpeechAudioCache&) = delete;

    // The chunk's audio, or none. Word timings that do not fit a chunk of `chunkLength` UTF-16 units
    // count as unreadable: the entry is removed. Fails with the folder's error or a file error.
    QCoro::Task<std::optional<CachedChunkAudio>> cachedAudio(QString cacheKey, qint64 chunkLength);
    // Writes both files and indexes them; on failure the index is unchanged. Throws FileError.
    QCoro::Task<CachedChunkAudio> storeAudio(QByteArray mp3Data, std::vector<WordTiming> words, QString cacheKey);
    // Drops a chunk's files, for audio that turned out to be unplayable. Never fails.
    QCoro::Task<void> removeAudio(QString cacheKey);
    // Pins are counted; a pinned chunk is never evicted. Neither touches the disk.
    QCoro::Task<void> pin(QString cacheKey);
    QCoro::Task<void> unpin(QString cacheKey);
    // The byte total of the index as it stands (not loading it).
    QCoro::Task<qint64> totalSize();
    // The pins held, each counted (for checks that every pin is given back).
    QCoro::Task<int> pinCount();

    // The first 16 bytes of SHA-256 of the key's UTF-8, as 32 lower-case hexadecimal digits.
    static QString fileName(QStringView cacheKey);

    static constexpr qint64 evictionThreshold = 500'000'000;
    static constexpr qint64 evictionTarget = 400'000'000;

private:
    struct Entry {
        qint64 size = 0;
        qint64 lastUsed = 0; // nanoseconds since the epoch
    };

    template <typename T, typename Work> QCoro::Task<T> serially(Work work);

    void loadIndexIfNeeded();
    void evictIfNeeded();
    void removeEntry(const QString& name);
    std::pair<QString, QString> filePaths(const QString& name) const;
    void removeLegacyCaches();

    QString m_directory;
    std::optional<FileError> m_directoryError;
    QHash<QString, Entry> m_entries;
    qint64 m_totalSize = 0;
    bool m_isLoaded = false;
    QHash<QString, int> m_pinCounts;
    // Last, so that it is destroyed (and drained) before the state its work touches.
    QThreadPool m_pool;
};

} // namespace lectoria
