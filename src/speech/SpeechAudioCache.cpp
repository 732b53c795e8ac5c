/*
 * Holds audio as file pairs on disk and as an index in memory. Each public operation puts its work
 * into a lambda and awaits it through serially(), so the index, the byte total and the pin counts
 * need no lock. The first lookup, store or removal scans the folder and builds the index from the
 * pairs found there; from then on the index decides what is cached. Modification times of the MP3
 * files carry the order of last use from one run to the next.
 */
#include "speech/SpeechAudioCache.h"

#include "base/async/Concurrent.h"

#include "base/AppDirectories.h"
#include "base/AtomicFile.h"
#include "speech/CacheKeyText.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace lectoria {

namespace {

const QString mp3Suffix = QStringLiteral(".mp3");
// The audio and the words of what the user reads are for the user's eyes only.
constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString wordsSuffix = QStringLiteral(".words.json");
// Far more than the words of any chunk: a larger file is not one, and is not read.
constexpr qint64 maximumWordsBytes = 16 * 1024 * 1024;

// Wall-clock time, because these values are sorted together with file modification times read from
// disk; a monotonic clock would not compare with them.
qint64 nowNanoseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Failure is ignored: the index already has the new time, and only the order after the next launch
// would suffer.
void setModificationTime(const QString& path, qint64 nanoseconds)
{
    timespec times[2] {};
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = nanoseconds / 1'000'000'000;
    times[1].tv_nsec = nanoseconds % 1'000'000'000;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Deletes a file, a symbolic link or a folder with its contents, ignoring failures. A link is removed
// itself and never followed, so nothing outside the folder is touched.
void removeItem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(native.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(native.constData());
}

// Word timings that can be shown against a chunk of `chunkLength` units.
bool fitsChunk(const std::vector<WordTiming>& words, qint64 chunkLength)
{
    // An empty list passes. With a chunk length of 5 the range 0 to 5 fits, while 3 to 6 and the
    // empty 2 to 2 do not.
    return std::all_of(words.begin(), words.end(), [chunkLength](const WordTiming& word) {
        return std::isfinite(word.time) && word.range.start >= 0 && word.range.start < word.range.end
            && word.range.end <= chunkLength;
    });
}

} // namespace

SpeechAudioCache::SpeechAudioCache()
{
    // One thread is what serialises the operations; with more, the index would need a lock.
    m_pool.setMaxThreadCount(1);
    try {
        m_directory = AppDirectories::speechAudioCacheDirectory();
    } catch (const FileError& error) {
        // Kept rather than thrown, so construction succeeds and the operations that need the
        // folder report the error later.
        m_directoryError = error;
    }
}

SpeechAudioCache::~SpeechAudioCache()
{
    // Queued work captures `this`, so it has to end before the members go away.
    m_pool.waitForDone();
}

// T cannot be void because the result is held in a local; operations without a result return a
// bool and drop it.
template <typename T, typename Work> QCoro::Task<T> SpeechAudioCache::serially(Work work)
{
    QCoro::Task<T> running = runConcurrently(std::move(work), &m_pool);
    T value = co_await std::move(running);
    co_return value;
}

// A key may hold characters unfit for a file name; the digest has a fixed length and only
// hexadecimal digits. It never begins with a dot, which the folder scan would skip.
QString SpeechAudioCache::fileName(QStringView cacheKey)
{
    const QByteArray digest = QCryptographicHash::hash(cacheKey.toUtf8(), QCryptographicHash::Sha256);
    return hexString(QByteArrayView(digest).first(16));
}

QCoro::Task<std::optional<CachedChunkAudio>> SpeechAudioCache::cachedAudio(QString cacheKey, qint64 chunkLength)
{
    auto work = [this, cacheKey, chunkLength]() -> std::optional<CachedChunkAudio> {
        loadIndexIfNeeded();
        const QString name = fileName(cacheKey);
        // This iterator is dead after removeEntry(), so every path that removes the entry returns
        // at once.
        const auto entry = m_entries.find(name);
        if (entry == m_entries.end())
            return std::nullopt;
        const auto [mp3Path, wordsPath] = filePaths(name);
        std::vector<WordTiming> words;
        try {
            words = WordTiming::decodeList(readWholeFile(wordsPath, maximumWordsBytes));
        } catch (const AppError&) {
            // An unreadable or undecodable words file makes the pair useless; dropping it turns
            // this and later lookups into plain misses until the chunk is stored again.
            removeEntry(name);
            return std::nullopt;
        }
        // The MP3 may have been deleted from outside since the index was built.
        if (!fitsChunk(words, chunkLength) || !QFile::exists(mp3Path)) {
            removeEntry(name);
            return std::nullopt;
        }
        // One instant goes to both the index and the file, so eviction order is the same before
        // and after a restart.
        const qint64 now = nowNanoseconds();
        entry->lastUsed = now;
        setModificationTime(mp3Path, now);
        return CachedChunkAudio { cacheKey, QUrl::fromLocalFile(mp3Path), std::move(words) };
    };
    std::optional<CachedChunkAudio> audio = co_await serially<std::optional<CachedChunkAudio>>(std::move(work));
    co_return audio;
}

QCoro::Task<CachedChunkAudio> SpeechAudioCache::storeAudio(
    QByteArray mp3Data, std::vector<WordTiming> words, QString cacheKey)
{
    auto work = [this, mp3Data = std::move(mp3Data), words = std::move(words), cacheKey]() {
        loadIndexIfNeeded();
        const QString name = fileName(cacheKey);
        const auto [mp3Path, wordsPath] = filePaths(name);
        const QByteArray json = WordTiming::encodeList(words);
        // A folder deleted while the application runs comes back.
        AppDirectories::ensurePrivateDirectory(m_directory);
        writeFileAtomically(wordsPath, json, privateFile);
        // Should this fail, the words file stays without an entry; the next launch's load deletes it.
        writeFileAtomically(mp3Path, mp3Data, privateFile);
        const qint64 size = mp3Data.size() + json.size();
        // A new name yields a default entry of size 0. Replacing a pair of 300 bytes with one of
        // 500 adds only 200 to the total.
        const qint64 previous = m_entries.value(name).size;
        m_totalSize += size - previous;
        m_entries.insert(name, Entry { size, nowNanoseconds() });
        // Runs after the insertion, so the new bytes count; the new entry normally has the latest
        // time and is considered last.
        evictIfNeeded();
        return CachedChunkAudio { cacheKey, QUrl::fromLocalFile(mp3Path), words };
    };
    CachedChunkAudio audio = co_await serially<CachedChunkAudio>(std::move(work));
    co_return audio;
}

QCoro::Task<void> SpeechAudioCache::removeAudio(QString cacheKey)
{
    auto work = [this, cacheKey]() {
        try {
            // Without the index, files left by an earlier run would be unknown to removeEntry()
            // and stay on disk.
            loadIndexIfNeeded();
        } catch (const AppError&) {
            return false; // nothing indexed, nothing to remove
        }
        // Pins do not protect against this removal, and their counts stay as they are.
        removeEntry(fileName(cacheKey));
        return true;
    };
    co_await serially<bool>(std::move(work));
}

QCoro::Task<void> SpeechAudioCache::pin(QString cacheKey)
{
    auto work = [this, cacheKey]() {
        // A missing count starts at zero, and no entry is needed, so a chunk can be pinned before
        // it is stored.
        ++m_pinCounts[fileName(cacheKey)];
        return true;
    };
    co_await serially<bool>(std::move(work));
}

QCoro::Task<void> SpeechAudioCache::unpin(QString cacheKey)
{
    auto work = [this, cacheKey]() {
        const auto pin = m_pinCounts.find(fileName(cacheKey));
        if (pin == m_pinCounts.end())
            return false;
        // The last unpin erases the key instead of leaving a zero, because eviction only asks
        // whether the key is present.
        if (*pin <= 1)
            m_pinCounts.erase(pin);
        else
            --*pin;
        return true;
    };
    co_await serially<bool>(std::move(work));
}

QCoro::Task<qint64> SpeechAudioCache::totalSize()
{
    auto work = [this]() { return m_totalSize; };
    const qint64 total = co_await serially<qint64>(std::move(work));
    co_return total;
}

QCoro::Task<int> SpeechAudioCache::pinCount()
{
    auto work = [this]() {
        int count = 0;
        // A chunk pinned twice and another pinned once give 3.
        for (const int pins : std::as_const(m_pinCounts))
            count += pins;
        return count;
    };
    const int count = co_await serially<int>(std::move(work));
    co_return count;
}

std::pair<QString, QString> SpeechAudioCache::filePaths(const QString& name) const
{
    if (m_directoryError)
        throw *m_directoryError;
    const QString base = m_directory + u'/' + name;
    return { base + mp3Suffix, base + wordsSuffix };
}

// The loaded flag is set only after the scan, so a failed load leaves it false and the next
// operation tries again.
void SpeechAudioCache::loadIndexIfNeeded()
{
    if (m_isLoaded)
        return;
    if (m_directoryError)
        throw *m_directoryError;
    removeLegacyCaches();
    AppDirectories::ensurePrivateDirectory(m_directory);

    const QByteArray nativeDirectory = QFile::encodeName(m_directory);
    DIR* folder = ::opendir(nativeDirectory.constData());
    if (!folder)
        throw FileError::fromErrno(errno, FileError::Access::read, m_directory);
    struct Listed {
        qint64 size;
        qint64 modified;
    };
    // Names are collected first and acted on after the folder is closed, so nothing is deleted
    // while it is being read.
    QHash<QString, Listed> mp3s;
    QHash<QString, qint64> wordFiles;
    QStringList others;
    const int folderFd = ::dirfd(folder);
    while (const dirent* item = ::readdir(folder)) {
        if (item->d_name[0] == '.')
            continue; // hidden, and the folder's own entries
        const QString name = QFile::decodeName(item->d_name);
        struct stat info { };
        // If the file's details cannot be read, it counts as 0 bytes and gets the lowest possible
        // time, which puts it first in line for eviction.
        qint64 size = 0;
        std::optional<qint64> modified;
        if (::fstatat(folderFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            size = info.st_size;
            modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
            // Files of older versions are narrowed to the user too.
            if (S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
                ::fchmodat(folderFd, item->d_name, 0600, 0);
        }
        if (name.endsWith(mp3Suffix))
            mp3s.insert(
                name.chopped(mp3Suffix.size()), Listed { size, modified.value_or(std::numeric_limits<qint64>::min()) });
        else if (name.endsWith(wordsSuffix))
            wordFiles.insert(name.chopped(wordsSuffix.size()), size);
        else
            others << name;
    }
    ::closedir(folder);

    const QString prefix = m_directory + u'/';
    // Whatever is not hidden and has neither suffix is deleted, folders included, so nothing else
    // may be kept here.
    for (const QString& other : std::as_const(others))
        removeItem(prefix + other);
    m_entries.clear();
    m_entries.reserve(mp3s.size());
    qint64 total = 0;
    for (auto mp3 = mp3s.cbegin(); mp3 != mp3s.cend(); ++mp3) {
        const auto words = wordFiles.find(mp3.key());
        // Audio without words cannot be served, so it goes.
        if (words == wordFiles.end()) {
            removeItem(prefix + mp3.key() + mp3Suffix);
            continue;
        }
        const qint64 size = mp3->size + *words;
        m_entries.insert(mp3.key(), Entry { size, mp3->modified });
        total += size;
        // Matched words files leave the map; those that remain have no MP3 and are deleted below.
        wordFiles.erase(words);
    }
    for (auto words = wordFiles.cbegin(); words != wordFiles.cend(); ++words)
        removeItem(prefix + words.key() + wordsSuffix);
    m_totalSize = total;
    m_isLoaded = true;
    evictIfNeeded();
}

// Starts above the threshold but goes down to the lower target, so that the sort is not repeated
// at each store. At 510,000,000 bytes the oldest entries go until 400,000,000 or less remain.
void SpeechAudioCache::evictIfNeeded()
{
    if (m_totalSize <= evictionThreshold)
        return;
    // removeEntry() changes the hash, so the loop walks a copy, which also keeps each name alive
    // during its removal.
    std::vector<std::pair<QString, Entry>> snapshot;
    snapshot.reserve(static_cast<size_t>(m_entries.size()));
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
        snapshot.emplace_back(entry.key(), entry.value());
    std::sort(snapshot.begin(), snapshot.end(),
        [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
    // Pinned entries are passed over, so the total may stay above the target.
    for (const auto& [name, entry] : snapshot)
        if (m_totalSize > evictionTarget && !m_pinCounts.contains(name))
            removeEntry(name);
}

// A name that is not indexed touches no file. Failed deletions are ignored, and a pair left whole
// is indexed again at the next launch.
void SpeechAudioCache::removeEntry(const QString& name)
{
    const auto entry = m_entries.find(name);
    if (entry == m_entries.end())
        return;
    m_totalSize -= entry->size;
    m_entries.erase(entry);
    // filePaths() would throw here.
    if (m_directoryError)
        return;
    const auto [mp3Path, wordsPath] = filePaths(name);
    QFile::remove(mp3Path);
    QFile::remove(wordsPath);
}

void SpeechAudioCache::removeLegacyCaches()
{
    QStringList folders;
    // Old folders only take up space, so failing to find them must not stop the load.
    try {
        folders = AppDirectories::legacyAudioCacheDirectories();
    } catch (const AppError&) {
        return;
    }
    for (const QString& folder : std::as_const(folders))
        removeItem(folder);
}

} // namespace lectoria
