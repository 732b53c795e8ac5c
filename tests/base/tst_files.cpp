/*
 * Exercises file reading, atomic and non-replacing writes, folder creation, path extensions and
 * locked temporary folders on a real file system. A test typically builds its files in a temporary
 * folder, calls the function, then checks both the result and what the folder holds afterwards.
 * Three outcomes are kept apart: success, a refusal returned as false or null, and a thrown
 * FileError whose code is compared. Some tests change process-wide state, namely the effective
 * user, the umask or TMPDIR, so they cannot run side by side in one process.
 */
#include "base/AppDirectories.h"
#include "base/AtomicFile.h"
#include "base/FileContents.h"
#include "base/FileError.h"
#include "base/FolderLock.h"
#include "base/LockedTemporaryFolder.h"
#include "base/PathExtension.h"

#include "FilesNotWhatTheyClaim.h"
#include "SmallFileSystem.h"
#include "TempHome.h"

#include <QTest>
#include <QThread>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using namespace lectoria;

namespace {

// Before main() starts a thread.
const bool ownMounts = test::SmallFileSystem::enterOwnMountNamespace();

// Gives the permission bits alone: a regular file's 0100644 becomes 0644. A failed stat gives 0,
// which matches none of the modes expected here. Links are followed, so the mode is that of the
// file they name.
mode_t modeOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets the umask for the life of the object.
class Umask {
public:
    // umask() sets the new mask and returns the previous one, which is the only way this class
    // learns what to restore.
    explicit Umask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    // Runs on early returns too, so a failed QCOMPARE does not leave the mask changed for later
    // tests.
    ~Umask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

class FilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void atomicWriteReplaces();
    void failedWriteLeavesOldFileWhole();
    void fullDiskLeavesOldFileWhole_data();
    void fullDiskLeavesOldFileWhole();
    void atomicWritePermissions();
    void readMissingFile();
    void operationsNeverReplace();
    void removeFileIfPresent();
    void appDirectories();
    void ensureDirectoryOverFile();
    void temporaryFoldersAreNeverUnlocked();
    void pathExtension_data();
    void pathExtension();
    void fileContents_data();
    void fileContents();
    void filesNotWhatTheyClaim_data();
    void filesNotWhatTheyClaim();
    void atomicWriteReplacesALinkToAnythingButAFile();
};

void FilesTest::atomicWriteReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    writeFileAtomically(path, "first");
    writeFileAtomically(path, "second");
    QCOMPARE(readWholeFile(path), QByteArray("second"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "a.json" });
}

void FilesTest::failedWriteLeavesOldFileWhole()
{
    QTemporaryDir dir;
    // QTemporaryDir makes its folder for the owner alone. Others need to read and enter it, or the
    // unprivileged user below could not even reach the folder inside.
    QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/index.json");
    writeFileAtomically(path, "old contents");
    // Creating or renaming an entry needs write permission on the folder, so taking that away
    // makes the replacement fail while the old file stays readable.
    QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Root ignores folder permissions: act as an unprivileged user for the write.
    const bool dropped = ::geteuid() == 0 && ::seteuid(65534) == 0;
    // Stays false if the write does not throw, which is reported further down, once the user has
    // been restored.
    bool failed = false;
    try {
        writeFileAtomically(path, "new");
    } catch (const FileError& error) {
        failed = true;
        QCOMPARE(error.code(), int(FileError::writeNoPermission));
    }
    // Only the effective user was lowered, so the process may still return to root. The steps
    // below need the original user again.
    if (dropped)
        QVERIFY(::seteuid(0) == 0);
    QVERIFY(failed);
    // Without write permission on the folder, its contents could not be removed when the temporary
    // directory is cleaned up.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(readWholeFile(path), QByteArray("old contents"));
    // Hidden files are listed as well, so that a leftover temporary file with a leading dot would
    // show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "index.json" });
}

// The three ways of writing that the full-disk test compares. The table carries them as int, and
// the test casts them back.
enum class Writer { atomic, create, copy };

void FilesTest::fullDiskLeavesOldFileWhole_data()
{
    QTest::addColumn<int>("writer");
    // The number of bytes to write, against the bytes left free on the disk just before the write.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("free");
    // Sizes about the page and the 16 KiB a buffered writer holds back until it is closed.
    QTest::newRow("replace: no room at all") << int(Writer::atomic) << qint64(100) << qint64(0);
    // 5000 bytes need two pages of 4096 and one is free, so the write can begin but not finish.
    QTest::newRow("replace: one page short") << int(Writer::atomic) << qint64(5000) << qint64(4096);
    QTest::newRow("replace: two pages of three") << int(Writer::atomic) << qint64(12000) << qint64(8192);
    // 16384 bytes need four pages and 12288 leaves three, with the size exactly that of the buffer
    // mentioned above.
    QTest::newRow("replace: a buffer's worth") << int(Writer::atomic) << qint64(16384) << qint64(12288);
    QTest::newRow("replace: a megabyte") << int(Writer::atomic) << qint64(1 << 20) << qint64(40960);
    QTest::newRow("create: one page short") << int(Writer::create) << qint64(5000) << qint64(4096);
    QTest::newRow("copy: one page short") << int(Writer::copy) << qint64(12000) << qint64(8192);
}

// A disk that fills while a file is written: the failure is an out-of-space error, the file that was
// there keeps every byte, and no partial file stays behind.
void FilesTest::fullDiskLeavesOldFileWhole()
{
    QFETCH(int, writer);
    QFETCH(qint64, size);
    QFETCH(qint64, free);
    // The small disk has to be mounted, which needs the mount namespace entered before main().
    // Where that was refused, the rows are skipped and not failed.
    if (!ownMounts)
        QSKIP(qPrintable(test::SmallFileSystem::unavailableReason()));
    // 2 MiB has room for the largest row, 1 << 20 bytes, beside the old file once the filling is
    // released.
    test::SmallFileSystem disk(2 * 1024 * 1024);
    QVERIFY(disk.isMounted());
    const QString folder = disk.path() + QStringLiteral("/Library");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/index.json");
    const QByteArray old = "{\"version\":1,\"items\":[]}";
    // The old file has to be written before the disk is filled, or there would be nothing to
    // preserve.
    writeFileAtomically(path, old);
    // The source of the copy lies outside the small disk, so it takes no space there and only the
    // writing side can run out.
    QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath(QStringLiteral("source.pdf"));
    const QByteArray data(size, 'n');
    writeFileAtomically(source, data);

    QVERIFY(disk.fillLeaving(free));
    // More free space than the row states could let the write succeed, and the test would then
    // prove nothing.
    QVERIFY2(disk.freeBytes() <= free, qPrintable(QString::number(disk.freeBytes())));
    // Only the atomic writer is aimed at the existing file. The other two refuse a taken name by
    // returning false, so they need a new one to get as far as running out of space.
    const QString target = Writer(writer) == Writer::atomic ? path : folder + QStringLiteral("/copy.pdf");
    try {
        switch (Writer(writer)) {
        case Writer::atomic:
            writeFileAtomically(target, data);
            break;
        case Writer::create:
            writeFileWithoutReplacing(target, data);
            break;
        case Writer::copy:
            copyFileWithoutReplacing(source, target);
            break;
        }
        QFAIL("the write into a full disk succeeded");
    } catch (const FileError& error) {
        QCOMPARE(error.code(), int(FileError::writeOutOfSpace));
    }
    // For create and copy this file is a bystander, and it must come through unchanged as well.
    QCOMPARE(readWholeFile(path), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "index.json" });

    // With room again, the same write goes through.
    disk.release();
    // Create and copy return true only when the name is free, so this also shows that the failed
    // attempt left nothing under it.
    if (Writer(writer) == Writer::copy)
        QVERIFY(copyFileWithoutReplacing(source, target));
    else if (Writer(writer) == Writer::create)
        QVERIFY(writeFileWithoutReplacing(target, data));
    else
        writeFileAtomically(target, data);
    QCOMPARE(readWholeFile(target), data);
}

void FilesTest::atomicWritePermissions()
{
    // With this mask a new file's usual 0666 becomes 0644, whatever mask the test was started
    // with.
    Umask mask(022);
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.json"));
    writeFileAtomically(fresh, "a");
    QCOMPARE(modeOf(fresh), mode_t(0644));
    // Exactly what is asked for, wider or narrower than the umask allows.
    const QString exact = dir.filePath(QStringLiteral("exact.json"));
    writeFileAtomically(exact, "b", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(modeOf(exact), mode_t(0600));
    // A replaced file keeps its own.
    QVERIFY(::chmod(QFile::encodeName(fresh).constData(), 0640) == 0);
    // 0640 differs from the 0644 a new file would get, so the check below can tell a kept mode
    // from a fresh one.
    writeFileAtomically(fresh, "c");
    QCOMPARE(modeOf(fresh), mode_t(0640));
    QCOMPARE(readWholeFile(fresh), QByteArray("c"));
    // A link is followed: its file is replaced and the link stays.
    const QString link = dir.filePath(QStringLiteral("link.json"));
    QVERIFY(QFile::link(exact, link));
    writeFileAtomically(link, "d");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readWholeFile(exact), QByteArray("d"));
    // Files made without replacing are the user's alone.
    const QString created = dir.filePath(QStringLiteral("created.json"));
    QVERIFY(writeFileWithoutReplacing(created, "e"));
    // The mask of 022 would allow 0644, so 0600 shows that the function itself sets the narrower
    // mode.
    QCOMPARE(modeOf(created), mode_t(0600));
}

void FilesTest::readMissingFile()
{
    QTemporaryDir dir;
    try {
        readWholeFile(dir.filePath(QStringLiteral("missing")));
        QFAIL("the read should fail");
    } catch (const FileError& error) {
        QCOMPARE(error.code(), int(FileError::readNoSuchFile));
    }
}

void FilesTest::fileContents_data()
{
    QTest::addColumn<qint64>("size"); // -1: no such file, -2: a folder
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");
    QTest::newRow("empty") << qint64(0) << qint64(100) << true;
    QTest::newRow("at the limit") << qint64(100) << qint64(100) << true;
    // The limit is inclusive: 100 bytes pass a limit of 100, and 101 do not.
    QTest::newRow("a byte beyond the limit") << qint64(101) << qint64(100) << false;
    // More than one huge page, into which the bytes are read from its boundary on.
    QTest::newRow("over two huge pages") << qint64(5'000'000) << qint64(8'000'000) << true;
    QTest::newRow("no such file") << qint64(-1) << qint64(100) << false;
    QTest::newRow("a folder") << qint64(-2) << qint64(100) << false;
}

// A file within the limit is read whole, byte for byte; any other is not read at all.
void FilesTest::fileContents()
{
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, read);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("file"));
    QByteArray bytes;
    // The first term alone repeats every 256 bytes. The second shifts the pattern, so byte 0 is 0
    // but byte 256 is 1793, or 1 modulo 256, and a block read to the wrong place shows up.
    // Negative sizes leave the array empty.
    for (qint64 i = 0; i < size; ++i)
        bytes += char(i * 7 + i / 251);
    // The file is closed at the end of this block, so its bytes are written out before the read
    // below.
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), size);
    } else if (size == -2) {
        path = dir.path();
    }
    // A missing file, a folder and an oversized file all give a null pointer here, where
    // readWholeFile throws.
    const std::shared_ptr<const FileContents> contents = FileContents::read(path, limit);
    QCOMPARE(bool(contents), read);
    // A null result has nothing more to compare, and must not be dereferenced below.
    if (!read)
        return;
    QCOMPARE(contents->size(), size);
    QCOMPARE(QByteArray(contents->data(), contents->size()), bytes);
}

// Lets this type be stored in a test table. It has to stand at namespace scope, ahead of the
// function that adds the column.
Q_DECLARE_METATYPE(std::optional<test::NotWhatItClaims>)

void FilesTest::filesNotWhatTheyClaim_data()
{
    using test::NotWhatItClaims;
    QTest::addColumn<std::optional<NotWhatItClaims>>("shape"); // none: a link to a file of 100 bytes
    QTest::addColumn<int>("code"); // 0: read
    QTest::newRow("a link to a regular file") << std::optional<NotWhatItClaims>() << 0;
    // Reading /dev/zero never reaches an end, so waiting for end of file would not finish.
    QTest::newRow("a link to /dev/zero") << std::optional(NotWhatItClaims::linkToDevZero)
                                         << int(FileError::readUnknown);
    // A plain open of a FIFO for reading blocks until some process opens it for writing, and here
    // none does.
    QTest::newRow("a FIFO") << std::optional(NotWhatItClaims::fifo) << int(FileError::readUnknown);
    QTest::newRow("a link to a FIFO") << std::optional(NotWhatItClaims::linkToFifo) << int(FileError::readUnknown);
    QTest::newRow("a sparse file beyond the limit")
        << std::optional(NotWhatItClaims::sparseGiant) << int(FileError::readTooLarge);
}

// Whatever stands in a file's place, every way of reading one refuses at once what is not a regular
// file within the limit, and follows a link to one that is.
void FilesTest::filesNotWhatTheyClaim()
{
    QFETCH(std::optional<test::NotWhatItClaims>, shape);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    const QByteArray bytes(100, 'b');
    if (shape) {
        // 64 << 20 is 67,108,864 bytes, far over the limit of 1000 used below.
        QVERIFY(test::makeNotWhatItClaims(path, *shape, 64 << 20));
    } else {
        writeFileAtomically(dir.filePath(QStringLiteral("target")), bytes);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), path));
    }
    const qint64 limit = 1000;
    // Stays in scope for the three reads below, since a read that blocks would never come back to
    // a check.
    const test::Watchdog watchdog("reading a file that is not what it claims");

    try {
        QCOMPARE(readWholeFile(path, limit), bytes);
        // Reached only if the read succeeded, so a row that expects an error fails here at the
        // latest. In the other direction, an unexpected error is compared with 0 in the handler
        // and fails there.
        QCOMPARE(code, 0);
    } catch (const FileError& error) {
        QCOMPARE(error.code(), code);
    }
    const std::shared_ptr<const FileContents> contents = FileContents::read(path, limit);
    QCOMPARE(bool(contents), code == 0);
    const QString copy = dir.filePath(QStringLiteral("copy"));
    try {
        QVERIFY(copyFileWithoutReplacing(path, copy, limit));
        QCOMPARE(code, 0);
        QCOMPARE(readWholeFile(copy), bytes);
    } catch (const FileError& error) {
        QCOMPARE(error.code(), code);
        // A refused source must not leave an empty or partial copy under the new name.
        QVERIFY(!QFileInfo::exists(copy));
    }
}

// A link is written through only to a regular file: one to a FIFO or a device is itself replaced.
void FilesTest::atomicWriteReplacesALinkToAnythingButAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(test::makeNotWhatItClaims(path, test::NotWhatItClaims::linkToFifo));
    writeFileAtomically(path, "{}");
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(readWholeFile(path), QByteArray("{}"));
    struct stat status { };
    // The FIFO the link pointed to must still be there and still be a FIFO: replacing the link
    // does not touch what it named.
    QVERIFY(::stat(QFile::encodeName(path + QStringLiteral(".fifo")).constData(), &status) == 0);
    QVERIFY(S_ISFIFO(status.st_mode));

    // A link to a regular file still writes the file it names.
    const QString target = dir.filePath(QStringLiteral("target.json"));
    const QString link = dir.filePath(QStringLiteral("link.json"));
    writeFileAtomically(target, "old");
    QVERIFY(QFile::link(target, link));
    writeFileAtomically(link, "new");
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readWholeFile(target), QByteArray("new"));
}

void FilesTest::operationsNeverReplace()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    const QString taken = dir.filePath(QStringLiteral("taken.pdf"));
    writeFileAtomically(source, QByteArray(3 << 20, 'p')); // more than one copy buffer
    writeFileAtomically(taken, "keep me");

    // A taken name is an ordinary outcome, reported as false and not thrown. The sizes and
    // contents differ, so any overwrite of the taken file would be seen.
    QVERIFY(!copyFileWithoutReplacing(source, taken));
    QVERIFY(!writeFileWithoutReplacing(taken, "new"));
    QVERIFY(!moveFileWithoutReplacing(source, taken));
    QCOMPARE(readWholeFile(taken), QByteArray("keep me"));
    // A refused move must not have removed its source.
    QVERIFY(QFileInfo::exists(source));

    const QString copy = dir.filePath(QStringLiteral("copy.pdf"));
    QVERIFY(copyFileWithoutReplacing(source, copy));
    QCOMPARE(readWholeFile(copy), readWholeFile(source));
    QVERIFY(writeFileWithoutReplacing(dir.filePath(QStringLiteral("new.json")), "{}"));
    const QString moved = dir.filePath(QStringLiteral("moved.pdf"));
    // Moves the copy and not the source, which is why source.pdf is still in the listing below.
    QVERIFY(moveFileWithoutReplacing(copy, moved));
    QVERIFY(!QFileInfo::exists(copy));
    // No temporary file stays behind, whatever the outcome.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList { "moved.pdf", "new.json", "source.pdf", "taken.pdf" }));

    // A missing source is an error and throws, unlike the taken target above.
    QVERIFY_THROWS_EXCEPTION(
        FileError, copyFileWithoutReplacing(dir.filePath(QStringLiteral("absent")), dir.filePath(QStringLiteral("x"))));
    QVERIFY_THROWS_EXCEPTION(
        FileError, moveFileWithoutReplacing(dir.filePath(QStringLiteral("absent")), dir.filePath(QStringLiteral("x"))));
}

void FilesTest::removeFileIfPresent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeFileAtomically(path, "x");
    // The namespace is spelled out because the test method of the same name would otherwise hide
    // the function.
    lectoria::removeFileIfPresent(path);
    QVERIFY(!QFileInfo::exists(path));
    // Removing a file that is already gone succeeds quietly.
    lectoria::removeFileIfPresent(path);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // A folder is refused with an error, even an empty one.
    QVERIFY_THROWS_EXCEPTION(FileError, lectoria::removeFileIfPresent(dir.filePath(QStringLiteral("folder"))));
}

void FilesTest::appDirectories()
{
    // Has to exist before the calls below, whose paths are expected inside its data and cache
    // folders.
    test::TempHome home;
    const QString support = AppDirectories::applicationSupportDirectory();
    QCOMPARE(support, home.dataHome() + QStringLiteral("/LectoriaMac"));
    // Asking for the path also creates the folder, as it does for the audio cache below.
    QVERIFY(QFileInfo(support).isDir());
    const QString audio = AppDirectories::speechAudioCacheDirectory();
    QCOMPARE(audio, home.cacheHome() + QStringLiteral("/LectoriaMac/SpeechAudio"));
    QVERIFY(QFileInfo(audio).isDir());
    const QStringList legacy = AppDirectories::legacyAudioCacheDirectories();
    QCOMPARE(legacy,
        (QStringList { home.cacheHome() + QStringLiteral("/LectoriaMac/AudioCache"),
            home.dataHome() + QStringLiteral("/LectoriaMac/AudioCache") }));
    // The legacy folders are only named: asking for them must not bring them into being.
    QVERIFY(!QFileInfo::exists(legacy[0]));
    QVERIFY(!QFileInfo::exists(legacy[1]));
    // An existing folder is success.
    QCOMPARE(AppDirectories::ensureDirectory(support), support);
}

void FilesTest::ensureDirectoryOverFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    writeFileAtomically(file, "x");
    // A plain file cannot be a parent folder, and in the next check the path exists but is not a
    // folder. Both must throw, since existing is success only for a folder.
    QVERIFY_THROWS_EXCEPTION(FileError, AppDirectories::ensureDirectory(file + QStringLiteral("/below")));
    QVERIFY_THROWS_EXCEPTION(FileError, AppDirectories::ensureDirectory(file));
}

void FilesTest::pathExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("without");
    // Only the part after the last dot counts as the extension.
    QTest::newRow("two dots") << "Report.final.pdf"
                              << "pdf"
                              << "Report.final";
    QTest::newRow("case kept") << "Letter.DOCX"
                               << "DOCX"
                               << "Letter";
    QTest::newRow("none") << "README"
                          << ""
                          << "README";
    // A leading dot marks a hidden file and starts no extension, so the name stays whole.
    QTest::newRow("leading dot only") << ".profile"
                                      << ""
                                      << ".profile";
    // With nothing after the dot there is no extension, and the dot is kept: "notes." does not
    // become "notes".
    QTest::newRow("trailing dot") << "notes."
                                  << ""
                                  << "notes.";
}

void FilesTest::pathExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, without);
    QCOMPARE(lectoria::pathExtension(name), extension);
    QCOMPARE(deletingPathExtension(name), without);
}

// Needs only the class declaration, so a test may still be defined below it. The moc include comes
// last, after the class it describes.
QTEST_GUILESS_MAIN(FilesTest)
// A temporary folder has its lock before it has its name: a tidy-up that runs all the while, here or in
// another process, never removes one in use, and removes what a crash mid-creation left. A folder made
// and then locked was removed between the two now and then (5 in 20,000 in a stress probe).
void FilesTest::temporaryFoldersAreNeverUnlocked()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // TMPDIR belongs to the whole process, so the old value is kept for the end. Pointing it at a
    // private folder confines the tidying below to what this test makes.
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString prefix = QStringLiteral("Lectoria-Test-");

    // What a crash between making and naming a folder leaves is hidden, unlocked, and tidied.
    QVERIFY(QDir(temporary.path()).mkdir(u'.' + prefix + QStringLiteral("ABC.new")));
    {
        const LockedTemporaryFolder folder(prefix + QStringLiteral("XXXXXX"));
        QVERIFY(folder.isValid());
        QVERIFY(QFileInfo(folder.path()).fileName().startsWith(prefix));
        QVERIFY(!folder.path().endsWith(QStringLiteral("XXXXXX")));
        // The lock excludes a second attempt even from the same process, which is what lets the
        // tidying thread below stand in for another process.
        QCOMPARE(FolderLock::lock(folder.path()), -1); // held
        FolderLock::removeUnheld(prefix);
        QVERIFY(QFileInfo(folder.path()).isDir());
        // One folder remains, the held one, so the leftover made above has been removed even
        // though its name starts with a dot.
        QCOMPARE(QDir(temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    }
    // Leaving the block destroyed the folder object, which must take its folder with it.
    QVERIFY(QDir(temporary.path()).isEmpty(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot));

    std::atomic<bool> done = false;
    // QThread::create hands ownership to the caller, so the pointer deletes the thread object at
    // the end. The lambda uses done and prefix by reference, and both outlive the thread.
    std::unique_ptr<QThread> tidying(QThread::create([&] {
        while (!done)
            FolderLock::removeUnheld(prefix);
    }));
    tidying->start();
    // Losses are counted and not checked inside the loop: an early return would destroy a running
    // thread and leave TMPDIR changed.
    int lost = 0;
    for (int i = 0; i < 3'000; ++i) {
        LockedTemporaryFolder folder(prefix + QStringLiteral("XXXXXX"));
        if (!folder.isValid() || !QDir().mkpath(folder.filePath(QStringLiteral("inside"))))
            ++lost;
    }
    // The flag has to be set before waiting, because the thread loops until it sees it. Waiting
    // also comes before TMPDIR is restored, so no tidying runs against the real temporary folder.
    done = true;
    tidying->wait();
    // qgetenv gives an empty array for an unset variable, so an empty value is restored by
    // unsetting it.
    if (savedTemporary.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemporary);
    QCOMPARE(lost, 0);
}

#include "tst_files.moc"
