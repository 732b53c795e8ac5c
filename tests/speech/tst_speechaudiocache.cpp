/*
 * Tests a disk cache that keeps each chunk of speech as a pair of files, an MP3 and a JSON list of
 * word timings, named after a digest of the chunk's key. Each test that touches the disk first
 * makes a TempHome, often plants or damages files in the cache folder, then runs the cache's
 * asynchronous calls to their end and compares results, sizes and files. The tests treat the pair
 * as a unit: if either half is missing or unusable, the lookup is a miss and the other half goes
 * too. They also cover eviction by total size, pins, folder errors and file permissions.
 */
#include "base/AppDirectories.h"
#include "base/FileError.h"
#include "speech/SpeechAudioCache.h"

#include "FilesNotWhatTheyClaim.h"
#include "TaskRunner.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace lectoria;

class SpeechAudioCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fileNameIsADigestPrefix();
    void mixedFolderLoad();
    void legacyFoldersAreDeleted();
    void storeAndHitAcrossRestart();
    void storingAgainReplaces();
    void unreadableWordsFileIsAMiss_data();
    void unreadableWordsFileIsAMiss();
    void wordsFileNotWhatItClaimsIsAMiss_data();
    void wordsFileNotWhatItClaimsIsAMiss();
    void missingMP3IsAMiss();
    void hitMovesModificationTime();
    void evictionThreshold_data();
    void evictionThreshold();
    void pinsAreCounted();
    void failedMP3WriteLeavesIndexUnchanged();
    void deletedFolderComesBack();
    void folderErrorFailsEveryLookup();
    void removeAudioDropsTheChunk();
    void folderAndFilesArePrivate();
};

namespace {

const QString key = QStringLiteral("tts:kokoro:kokoro-v1:mp3:af_bella:0123456789abcdef");
// The second range ends at 11, so 11 is the shortest chunk these timings fit; lookups of this
// entry pass that length.
const std::vector<WordTiming> twoWords { { 0.0, { 0, 5 } }, { 0.4, { 6, 11 } } };

// Worked out afresh on each call; the tests call it only after their TempHome has been made.
QString folder()
{
    return AppDirectories::cacheHome() + QStringLiteral("/LectoriaMac/SpeechAudio");
}

// The folder must exist already, as QFile does not create it, and earlier contents are replaced. A
// failed QVERIFY marks the test as failed but returns only from this helper.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file of `size` bytes that takes no room on disk.
void writeSparse(const QString& path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
}

qint64 modificationSeconds(const QString& path)
{
    // Zeroed so that a failed stat gives 0, a time far from now, instead of a random value.
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim.tv_sec;
}

void setModificationSeconds(const QString& path, qint64 seconds)
{
    timespec times[2] {};
    // Leaves the access time as it is; only the modification time in the second element is set,
    // with zero nanoseconds.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QStringList listing()
{
    // Hidden entries are included so that leftover dot files are noticed too, and sorting by name
    // lets the result be compared with a fixed list.
    return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void SpeechAudioCacheTest::fileNameIsADigestPrefix()
{
    // Stored files are found again by this name alone, so a change in how it is derived would turn
    // all existing entries into misses.
    QCOMPARE(SpeechAudioCache::fileName(u"abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223"));
    // A key of 10,000 characters still gives 32, so long keys cannot run into the file system's
    // limit on name length.
    QCOMPARE(SpeechAudioCache::fileName(QString(10000, u'k')).size(), 32);
}

void SpeechAudioCacheTest::mixedFolderLoad()
{
    test::TempHome home;
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "outside");
    QDir().mkpath(folder() + QStringLiteral("/sub"));
    // One link lies inside a subfolder and one directly in the cache folder, so both the recursive
    // and the plain removal meet a link that leads outside.
    QVERIFY(QFile::link(outside.path(), folder() + QStringLiteral("/sub/link")));
    QVERIFY(QFile::link(outside.path(), folder() + QStringLiteral("/linked")));
    writeFile(folder() + QStringLiteral("/x.mp3"), QByteArray(100, 'm'));
    // Twenty letters that are not JSON: the pair survives loading all the same, so loading goes by
    // names and sizes and leaves the contents to a lookup.
    writeFile(folder() + QStringLiteral("/x.words.json"), QByteArray(20, 'w'));
    // An MP3 without words and, below, words without an MP3: half pairs are deleted on loading.
    writeFile(folder() + QStringLiteral("/y.mp3"), "y");
    writeFile(folder() + QStringLiteral("/z.words.json"), "[]");
    writeFile(folder() + QStringLiteral("/notes.txt"), "notes");
    writeFile(folder() + QStringLiteral("/.hidden"), "hidden");

    SpeechAudioCache cache;
    QCOMPARE(test::run(cache.cachedAudio(key, 100)), std::nullopt);
    // Only the complete pair counts: 100 + 20 bytes. The hidden file stays in the folder but is
    // left out of the total.
    QCOMPARE(test::run(cache.totalSize()), 120);
    QCOMPARE(listing(),
        (QStringList { QStringLiteral(".hidden"), QStringLiteral("x.mp3"), QStringLiteral("x.words.json") }));
    // Links were removed, never followed.
    QVERIFY(QFile::exists(outside.filePath(QStringLiteral("keep.txt"))));
}

void SpeechAudioCacheTest::legacyFoldersAreDeleted()
{
    test::TempHome home;
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "outside");
    const QString cacheLegacy = AppDirectories::cacheHome() + QStringLiteral("/LectoriaMac/AudioCache");
    const QString dataLegacy = AppDirectories::dataHome() + QStringLiteral("/LectoriaMac");
    QDir().mkpath(cacheLegacy + QStringLiteral("/deep"));
    writeFile(cacheLegacy + QStringLiteral("/deep/a.mp3"), "a");
    QDir().mkpath(dataLegacy);
    // The second old folder is itself a link, so deleting it must remove the link and leave its
    // target alone.
    QVERIFY(QFile::link(outside.path(), dataLegacy + QStringLiteral("/AudioCache")));

    SpeechAudioCache cache;
    test::run(cache.cachedAudio(key, 100));
    QVERIFY(!QFileInfo::exists(cacheLegacy));
    // Asks about the entry itself, whereas exists() would follow the link and answer for its
    // target.
    QVERIFY(!QFileInfo(dataLegacy + QStringLiteral("/AudioCache")).isSymLink());
    QVERIFY(QFile::exists(outside.filePath(QStringLiteral("keep.txt"))));
    // A later load finds nothing to delete.
    SpeechAudioCache again;
    QCOMPARE(test::run(again.cachedAudio(key, 100)), std::nullopt);
}

void SpeechAudioCacheTest::storeAndHitAcrossRestart()
{
    test::TempHome home;
    const QString name = SpeechAudioCache::fileName(key);
    {
        // The inner scope ends this cache before the next one is made, so the second hit can come
        // only from what is on disk.
        SpeechAudioCache cache;
        const CachedChunkAudio stored = test::run(cache.storeAudio("mp3-bytes", twoWords, key));
        QCOMPARE(stored.cacheKey, key);
        QCOMPARE(stored.fileURL, QUrl::fromLocalFile(folder() + u'/' + name + QStringLiteral(".mp3")));
        QCOMPARE(stored.words, twoWords);
        QCOMPARE(test::run(cache.cachedAudio(key, 11)), std::optional<CachedChunkAudio>(stored));
    }
    QFile words(folder() + u'/' + name + QStringLiteral(".words.json"));
    QVERIFY(words.open(QIODevice::ReadOnly));
    const QByteArray json = words.readAll();
    // The list is written as a compact array on one line; the size check below counts these very
    // bytes.
    QVERIFY(json.startsWith('[') && !json.contains('\n'));
    SpeechAudioCache restarted;
    const auto hit = test::run(restarted.cachedAudio(key, 11));
    QVERIFY(hit);
    QCOMPARE(hit->words, twoWords);
    // "mp3-bytes" is 9 bytes long, and the words file counts towards the total as well.
    QCOMPARE(test::run(restarted.totalSize()), qint64(9 + json.size()));
}

void SpeechAudioCacheTest::storingAgainReplaces()
{
    test::TempHome home;
    SpeechAudioCache cache;
    test::run(cache.storeAudio(QByteArray(100, 'a'), {}, key));
    // 100 bytes of audio plus 2 for the empty list "[]".
    QCOMPARE(test::run(cache.totalSize()), 102);
    test::run(cache.storeAudio(QByteArray(40, 'b'), twoWords, key));
    const qint64 jsonSize = WordTiming::encodeList(twoWords).size();
    // The old 102 bytes must be taken off before the new sizes are added; otherwise the total
    // would drift upwards with each replacement.
    QCOMPARE(test::run(cache.totalSize()), 40 + jsonSize);
    QFile mp3(folder() + u'/' + SpeechAudioCache::fileName(key) + QStringLiteral(".mp3"));
    QVERIFY(mp3.open(QIODevice::ReadOnly));
    QCOMPARE(mp3.readAll(), QByteArray(40, 'b'));
}

void SpeechAudioCacheTest::unreadableWordsFileIsAMiss_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("garbage");
    QTest::newRow("object") << QByteArray(R"({"time":0,"range":[0,1]})");
    // Well-formed JSON of the right shape, so from here on it is the values that must be refused.
    QTest::newRow("end before start") << QByteArray(R"([{"time":0,"range":[5,4]}])");
    // Checked against the chunk like a fresh answer: the chunk here is 11 units long.
    QTest::newRow("beyond the chunk") << QByteArray(R"([{"time":0,"range":[6,12]}])");
    QTest::newRow("empty range") << QByteArray(R"([{"time":0,"range":[3,3]}])");
    QTest::newRow("negative start") << QByteArray(R"([{"time":0,"range":[-1,3]}])");
    // 1e999 is beyond the largest double, about 1.8e308, so it cannot be read as a finite time.
    QTest::newRow("time not finite") << QByteArray(R"([{"time":1e999,"range":[0,3]}])");
}

void SpeechAudioCacheTest::unreadableWordsFileIsAMiss()
{
    QFETCH(QByteArray, json);
    test::TempHome home;
    SpeechAudioCache cache;
    test::run(cache.storeAudio("mp3", twoWords, key));
    const QString base = folder() + u'/' + SpeechAudioCache::fileName(key);
    // Overwritten behind the cache's back: its index still lists the entry, so only reading the
    // file can reveal the damage.
    writeFile(base + QStringLiteral(".words.json"), json);
    QCOMPARE(test::run(cache.cachedAudio(key, 11)), std::nullopt);
    QVERIFY(!QFile::exists(base + QStringLiteral(".mp3")));
    QVERIFY(!QFile::exists(base + QStringLiteral(".words.json")));
    // The miss also takes the entry out of the index, so its bytes no longer count towards
    // eviction.
    QCOMPARE(test::run(cache.totalSize()), 0);
}

Q_DECLARE_METATYPE(test::NotWhatItClaims)

void SpeechAudioCacheTest::wordsFileNotWhatItClaimsIsAMiss_data()
{
    QTest::addColumn<test::NotWhatItClaims>("shape");
    QTest::newRow("a link to /dev/zero") << test::NotWhatItClaims::linkToDevZero;
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, which nobody
    // does here.
    QTest::newRow("a FIFO") << test::NotWhatItClaims::fifo;
}

// Read at once as unreadable, not waited on nor read without end, and dropped.
void SpeechAudioCacheTest::wordsFileNotWhatItClaimsIsAMiss()
{
    QFETCH(test::NotWhatItClaims, shape);
    test::TempHome home;
    SpeechAudioCache cache;
    test::run(cache.storeAudio("mp3", twoWords, key));
    const QString words = folder() + u'/' + SpeechAudioCache::fileName(key) + QStringLiteral(".words.json");
    QVERIFY(QFile::remove(words));
    QVERIFY(test::makeNotWhatItClaims(words, shape));
    // Set up before the lookup, which is the call that could hang.
    const test::Watchdog watchdog("looking up audio whose words are not what they claim");
    QCOMPARE(test::run(cache.cachedAudio(key, 11)), std::nullopt);
    // Both checks are needed: exists() follows links, so a dangling link would pass it unnoticed,
    // while a FIFO is not a link.
    QVERIFY(!QFileInfo(words).isSymLink() && !QFileInfo::exists(words));
}

void SpeechAudioCacheTest::missingMP3IsAMiss()
{
    test::TempHome home;
    SpeechAudioCache cache;
    test::run(cache.storeAudio("mp3", twoWords, key));
    const QString base = folder() + u'/' + SpeechAudioCache::fileName(key);
    // The index still holds the entry, so the lookup has to notice that the file itself is gone.
    QVERIFY(QFile::remove(base + QStringLiteral(".mp3")));
    QCOMPARE(test::run(cache.cachedAudio(key, 11)), std::nullopt);
    QVERIFY(!QFile::exists(base + QStringLiteral(".words.json")));
}

void SpeechAudioCacheTest::hitMovesModificationTime()
{
    test::TempHome home;
    const QString mp3 = folder() + u'/' + SpeechAudioCache::fileName(key) + QStringLiteral(".mp3");
    {
        SpeechAudioCache cache;
        test::run(cache.storeAudio("mp3", twoWords, key));
    }
    // Done between the two caches, so the second one finds an MP3 that looks unused for decades.
    setModificationSeconds(mp3, 946684800); // 2000-01-01
    SpeechAudioCache cache;
    QVERIFY(test::run(cache.cachedAudio(key, 11)));
    // The hit must bring the time up to the present; a minute's leeway covers a slow machine.
    QVERIFY(qAbs(modificationSeconds(mp3) - QDateTime::currentSecsSinceEpoch()) < 60);
}

void SpeechAudioCacheTest::evictionThreshold_data()
{
    QTest::addColumn<qint64>("before");
    QTest::addColumn<bool>("evicts");
    // The store adds 2 bytes: 500,000,001 is over the limit, so the old entry goes.
    QTest::newRow("499,999,999 + 2") << qint64(499'999'999) << true;
    // 499,999,998 + 2 lands on the limit itself, which is still allowed.
    QTest::newRow("exactly 500,000,000") << qint64(499'999'998) << false;
}

void SpeechAudioCacheTest::evictionThreshold()
{
    QFETCH(qint64, before);
    QFETCH(bool, evicts);
    test::TempHome home;
    QDir().mkpath(folder());
    // The words file below supplies the missing 2 bytes, so the pair together comes to exactly
    // "before".
    writeSparse(folder() + QStringLiteral("/old.mp3"), before - 2);
    writeFile(folder() + QStringLiteral("/old.words.json"), "[]");
    setModificationSeconds(folder() + QStringLiteral("/old.mp3"), 946684800);
    SpeechAudioCache cache;
    QCOMPARE(test::run(cache.cachedAudio(key, 1)), std::nullopt);
    QCOMPARE(test::run(cache.totalSize()), before);
    test::run(cache.storeAudio(QByteArray(), {}, key)); // 2 bytes: "" and "[]"
    // After an eviction only the new pair is left, 0 + 2 bytes; otherwise both stay and the total
    // is the limit itself.
    QCOMPARE(test::run(cache.totalSize()), evicts ? 2 : 500'000'000);
    QCOMPARE(QFile::exists(folder() + QStringLiteral("/old.mp3")), !evicts);
    QVERIFY(test::run(cache.cachedAudio(key, 1)));
}

void SpeechAudioCacheTest::pinsAreCounted()
{
    test::TempHome home;
    const QString big = QStringLiteral("big key");
    const QString bigName = SpeechAudioCache::fileName(big);
    QDir().mkpath(folder());
    // With its words the big entry takes 499,999,002 bytes. Each later store adds 2,002, giving
    // 500,001,004, which is 1,004 over the limit, so something has to go each time.
    writeSparse(folder() + u'/' + bigName + QStringLiteral(".mp3"), 499'999'000);
    writeFile(folder() + u'/' + bigName + QStringLiteral(".words.json"), "[]");
    setModificationSeconds(folder() + u'/' + bigName + QStringLiteral(".mp3"), 946684800);
    SpeechAudioCache cache;
    test::run(cache.unpin(big)); // never pinned: nothing happens
    test::run(cache.pin(big));
    test::run(cache.pin(big));
    // Each store passes the mark; the big entry is pinned, so only the newcomer can go.
    test::run(cache.storeAudio(QByteArray(2000, 'a'), {}, QStringLiteral("k1")));
    QVERIFY(test::run(cache.cachedAudio(big, 1)));
    QCOMPARE(test::run(cache.cachedAudio(QStringLiteral("k1"), 1)), std::nullopt);
    // Two pins less one leaves one, so the big entry must still survive the next store.
    test::run(cache.unpin(big));
    test::run(cache.storeAudio(QByteArray(2000, 'a'), {}, QStringLiteral("k2")));
    QVERIFY(test::run(cache.cachedAudio(big, 1)));
    QCOMPARE(test::run(cache.cachedAudio(QStringLiteral("k2"), 1)), std::nullopt);
    test::run(cache.unpin(big));
    // With the last pin gone the big entry can be evicted, and as the older of the two it goes
    // while the newcomer stays.
    test::run(cache.storeAudio(QByteArray(2000, 'a'), {}, QStringLiteral("k3")));
    QCOMPARE(test::run(cache.cachedAudio(big, 1)), std::nullopt);
    QVERIFY(test::run(cache.cachedAudio(QStringLiteral("k3"), 1)));
    QCOMPARE(test::run(cache.totalSize()), 2002);
}

void SpeechAudioCacheTest::failedMP3WriteLeavesIndexUnchanged()
{
    test::TempHome home;
    SpeechAudioCache cache;
    test::run(cache.storeAudio("other", {}, QStringLiteral("other key")));
    // A folder where the MP3 should go makes its write fail.
    QVERIFY(QDir().mkpath(folder() + u'/' + SpeechAudioCache::fileName(key) + QStringLiteral(".mp3")));
    // The error must reach the caller, and neither the size nor the index may show any trace of
    // the attempt.
    QVERIFY(test::errorOf<FileError>(cache.storeAudio("mp3", twoWords, key)));
    // Just the other entry: 5 bytes of audio and 2 for "[]".
    QCOMPARE(test::run(cache.totalSize()), 7);
    QCOMPARE(test::run(cache.cachedAudio(key, 11)), std::nullopt);
}

void SpeechAudioCacheTest::deletedFolderComesBack()
{
    test::TempHome home;
    SpeechAudioCache cache;
    // Removed before the cache's first call; the lookup must then create the folder and report a
    // plain miss, not an error.
    QVERIFY(QDir(folder()).removeRecursively());
    QCOMPARE(test::run(cache.cachedAudio(key, 11)), std::nullopt);
    QVERIFY(QFileInfo(folder()).isDir());
    // Removed again, this time after the cache has already used it, so the store has to recreate
    // the folder before writing.
    QVERIFY(QDir(folder()).removeRecursively());
    test::run(cache.storeAudio("mp3", twoWords, key));
    QVERIFY(test::run(cache.cachedAudio(key, 11)));
}

void SpeechAudioCacheTest::folderErrorFailsEveryLookup()
{
    test::TempHome home;
    QDir().mkpath(AppDirectories::cacheHome());
    // A plain file where a parent folder is needed means the cache folder cannot be created.
    writeFile(AppDirectories::cacheHome() + QStringLiteral("/LectoriaMac"), "a file in the way");
    SpeechAudioCache cache;
    QVERIFY(test::errorOf<FileError>(cache.cachedAudio(key, 11)));
    QVERIFY(test::errorOf<FileError>(cache.storeAudio("mp3", {}, key)));
    // Unlike lookups and stores, these three calls are expected to finish without an error even
    // though there is no usable folder.
    test::run(cache.pin(key));
    test::run(cache.unpin(key));
    test::run(cache.removeAudio(key));
}

void SpeechAudioCacheTest::removeAudioDropsTheChunk()
{
    test::TempHome home;
    SpeechAudioCache cache;
    test::run(cache.storeAudio("mp3", twoWords, key));
    test::run(cache.removeAudio(key));
    QCOMPARE(test::run(cache.totalSize()), 0);
    // The listing includes hidden entries, so a leftover temporary file would fail the test as
    // well.
    QVERIFY(listing().isEmpty());
    QCOMPARE(test::run(cache.cachedAudio(key, 11)), std::nullopt);
    test::run(cache.removeAudio(key)); // already gone: nothing happens
}

void SpeechAudioCacheTest::folderAndFilesArePrivate()
{
    test::TempHome home;
    // A usual umask would leave new files readable by everybody.
    const mode_t previousMask = ::umask(022);
    const auto mode = [](const QString& path) {
        struct stat info { };
        ::stat(QFile::encodeName(path).constData(), &info);
        // Drops the file type bits and keeps the permissions, so the result compares directly with
        // values such as 0600.
        return info.st_mode & 07777;
    };
    // A folder and files an older version left open to others.
    QVERIFY(QDir().mkpath(folder()));
    // chmod is not subject to the umask, so the folder is open to others for certain.
    QVERIFY(::chmod(QFile::encodeName(folder()).constData(), 0755) == 0);
    const QString old = folder() + u'/' + SpeechAudioCache::fileName(QStringLiteral("old"));
    writeFile(old + QStringLiteral(".mp3"), "old-mp3");
    writeFile(old + QStringLiteral(".words.json"), "[]");
    QVERIFY(::chmod(QFile::encodeName(old + QStringLiteral(".mp3")).constData(), 0644) == 0);
    {
        SpeechAudioCache cache;
        const CachedChunkAudio stored = test::run(cache.storeAudio("mp3-bytes", twoWords, key));
        QCOMPARE(mode(folder()), mode_t(0700));
        QCOMPARE(mode(stored.fileURL.toLocalFile()), mode_t(0600));
        QCOMPARE(mode(folder() + u'/' + SpeechAudioCache::fileName(key) + QStringLiteral(".words.json")), mode_t(0600));
        // The earlier pair is not touched by the store, yet must be tightened from 0644 to 0600
        // along with the folder.
        QCOMPARE(mode(old + QStringLiteral(".mp3")), mode_t(0600));
        QCOMPARE(mode(old + QStringLiteral(".words.json")), mode_t(0600));
    }
    // A folder made anew is private from the start.
    QVERIFY(QDir(folder()).removeRecursively());
    SpeechAudioCache fresh;
    test::run(fresh.storeAudio("mp3-bytes", twoWords, key));
    QCOMPARE(mode(folder()), mode_t(0700));
    ::umask(previousMask);
}

QTEST_GUILESS_MAIN(SpeechAudioCacheTest)
#include "tst_speechaudiocache.moc"
