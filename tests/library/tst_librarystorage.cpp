/*
 * Runs a LibraryStorage against real files in a temporary folder and checks what loading, saving,
 * migrating, copying and cleaning up leave on disk. Most tests put files in place with
 * writeFileAtomically, call the storage, then read the folder back as bytes, so the file names and
 * the file contents are both part of what is checked. A storage made anew over the same folder
 * plays a restart of the application, and a fixed clock makes the stamped names of kept files
 * predictable. For the kill test the executable starts itself a second time as a writer process, a
 * role that main picks from an environment variable.
 */
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/Json.h"
#include "base/UUIDText.h"
#include "documents/pdf/PDFLayout.h"
#include "library/LibraryIndex.h"
#include "library/LibraryIndexUnreadable.h"
#include "library/LibraryNotSaved.h"
#include "library/LibraryStorage.h"

#include "FilesNotWhatTheyClaim.h"
#include "TaskRunner.h"
#include "TempHome.h"
#include "Unprivileged.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lectoria;

namespace {

// The clock handed to the storages made by makeStorage. Because it stands still, two files set
// aside in one test get the same stamp, which is how name collisions are provoked.
const QDateTime fixedNow(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
// The same moment as fixedNow, in the form that kept index files carry in their names, with
// hyphens where the time would have colons. The two constants must be changed together.
const QString stamp = QStringLiteral("2025-03-14T09-26-53Z");

// Makes an item with a random id and nothing on disk: a test that needs the text file writes it
// itself. The measurements are made up and don't follow from the title, and the creation date is
// the same for each item, so items are told apart by id and title.
LibraryItem textItem(const QString& title, qint64 length = 10)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.source = TextCaptureRequest::Source::selectedText;
    item.createdAt = fixedNow;
    item.measurements = TextMeasurements(length, 2, 1.5);
    item.textPreview = title;
    return item;
}

// The first item becomes the last opened one; for an empty list the field keeps its default.
LibraryIndex indexOf(const QList<LibraryItem>& items)
{
    LibraryIndex index;
    index.items = items;
    if (!items.isEmpty())
        index.lastOpenedItemID = items.first().id;
    return index;
}

// Hidden files are listed too, so a comparison with an exact list also notices a leftover file
// whose name begins with a dot. Folders are left out, and sorting by name makes the order
// comparable.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Switches a folder between modes 0755 and 0555. The write bit of a folder decides whether entries
// can be created, renamed or deleted in it, so clearing it makes moves and deletions fail while
// reading still works. Root is not held back by these bits, so the tests that rely on them act
// inside an Unprivileged scope.
void setWritable(const QString& folder, bool writable)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    if (writable)
        permissions |= QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(folder, permissions));
}

using test::Unprivileged;

// Gives the permission bits without the file type. A path that cannot be examined gives 0, which
// differs from the 0700 and 0600 expected by the callers, so a missing file fails the comparison.
mode_t modeOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Dates every file of the folders an hour back, as those of a run before this one.
void dateBack(const QStringList& folders)
{
    // The time is taken once per call, so all files of the listed folders end up with exactly the
    // same date, and none of them is newer than another.
    const struct timespec hourAgo {
        std::time(nullptr) - 3600, 0
    };
    // utimensat takes the access time first and the modification time second; both are set.
    const struct timespec times[2] = { hourAgo, hourAgo };
    for (const QString& folder : folders)
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file.filePath()).constData(), times, 0) == 0);
}

// Writes index snapshots in a loop for the kill test: a big one and a small one by turns, saying
// "saved" after each.
int runIndexWriter(const QString& root)
{
    // The clock is left at its default here, and the legacy path names a file that this test
    // doesn't create, so there is no history to migrate.
    LibraryStorage storage(root, root + QStringLiteral("/no-history.json"));
    QList<LibraryItem> many;
    // Titles and previews together come to about 600,000 characters, so writing the big index
    // takes long enough for a kill to have a chance of landing inside it.
    for (int i = 0; i < 3000; ++i)
        many.append(textItem(QStringLiteral("Reading %1 ").arg(i).repeated(8)));
    const LibraryIndex big = indexOf(many);
    const LibraryIndex small = indexOf({ textItem(QStringLiteral("Small")) });
    // The loop has no end of its own; the parent process kills it. Round 0 writes the big index,
    // round 1 the small one, and so on, so a big file is replaced by a small one and the reverse.
    // The direct write call bypasses output buffering, so the parent hears of a save as soon as it
    // has returned.
    for (qint64 round = 0;; ++round) {
        storage.saveIndex(round % 2 ? small : big);
        ::write(STDOUT_FILENO, "saved\n", 6);
    }
}

} // namespace

// Qt Test calls the private slots in the order of declaration and runs init() before each test
// function and each of its data rows. A slot ending in _data fills the table for the slot of the
// same name, which reads its row with QFETCH.
class LibraryStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void freshFolder();
    void libraryIsPrivate();
    void unreadableIndexIsMovedAside_data();
    void unreadableIndexIsMovedAside();
    void unreadableIndexNameTaken();
    void partialIndexIsCopied();
    void unreadableEntriesKeptWhenNoCopyCanBeMade();
    void failedMoveBlocksSaving();
    void migration();
    void migratedResumeOffsets_data();
    void migratedResumeOffsets();
    void migrationIsAllOrNothing();
    void failedLegacyDeletionKeepsMigratedIndex();
    void copiesNeverReplace();
    void removeFiles();
    void unindexedFilesRemovedAtStart();
    void recoveredReadingsOutliveRestarts_data();
    void recoveredReadingsOutliveRestarts();
    void filesNotWhatTheyClaim_data();
    void filesNotWhatTheyClaim();
    void documentURL_data();
    void documentURL();
    void textsAreStrictUTF8();
    void savesRunInOrder();
    void killedWriterLeavesReadableIndex();

private:
    // Each call opens the same root again, so a second storage sees what the first left on disk
    // but none of what it held in memory. Paths are read from the members at the time of the call,
    // so a test that changes m_legacy must do so before.
    std::unique_ptr<LibraryStorage> makeStorage()
    {
        return std::make_unique<LibraryStorage>(m_root, m_legacy, [] { return fixedNow; });
    }

    // Owns the folder below which a test keeps its files. Replacing the pointer in init() destroys
    // the former object, which deletes that folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    // The history file to migrate from. It lies outside the library root, and it exists only in
    // the tests that write it.
    QString m_legacy;
};

void LibraryStorageTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Reachable by the unprivileged user of the permission tests.
    setWritable(m_dir->path(), true);
    // Only the paths are settled here. The Library folder comes into being when a storage is made,
    // so tests that write straight to the index path call makeStorage first.
    m_root = m_dir->filePath(QStringLiteral("Library"));
    m_legacy = m_dir->filePath(QStringLiteral("reading-history.json"));
}

// With neither an index nor a legacy file, loading gives a default index and reports no error, and
// it writes nothing: index.json appears only with the first save. The load goes through run(), the
// storage's own queue, where other tests call it directly.
void LibraryStorageTest::freshFolder()
{
    auto storage = makeStorage();
    for (const QString& folder : { storage->textsDirectory(), storage->pdfsDirectory(), storage->documentsDirectory() })
        QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(storage->indexPath(), m_root + QStringLiteral("/index.json"));
    const LibraryIndex index = test::run(storage->run([&storage] { return storage->loadIndex(); }));
    QCOMPARE(index, LibraryIndex {});
    QCOMPARE(index.version, 1);
    QVERIFY(!QFileInfo::exists(storage->indexPath()));
}

// What the library keeps is the user's alone, whatever the umask: folders 0700 (an older, open one
// narrowed) and files 0600.
void LibraryStorageTest::libraryIsPrivate()
{
    // A mask of 022 would let new files be readable by everyone, so the narrow modes found below
    // have to come from the storage and not from a strict mask of whoever runs the tests. The
    // guard puts the former mask back on every way out, including a failed check.
    const mode_t savedMask = ::umask(022);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    test::TempHome home;
    const QString root = home.dataHome() + QStringLiteral("/LectoriaMac/Library");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/texts")));
    // Sets the folders to 0755 explicitly, as the open folders of an existing library; the storage
    // made below has to narrow them to 0700.
    for (const QString& folder : { root, root + QStringLiteral("/texts") })
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    const QString source = home.path() + QStringLiteral("/Book.pdf");
    writeFileAtomically(source, "%PDF-1.4 stand-in");

    {
        // Without a root and a legacy path the storage works them out itself; the comparison that
        // follows shows that the root lies below the data folder of the temporary home.
        LibraryStorage storage(std::nullopt, std::nullopt, [] { return fixedNow; });
        QCOMPARE(storage.rootDirectory(), root);
        const LibraryItem item = textItem("Private");
        storage.saveIndex(indexOf({ item }));
        storage.writeText(QStringLiteral("Captured from another application."), item.id);
        const QUuid pdf = QUuid::createUuid();
        storage.storePDF(PDFLayout(), QUrl::fromLocalFile(source), pdf);
        const QUrl document = QUrl::fromLocalFile(storage.documentsDirectory() + QStringLiteral("/copy.docx"));
        storage.copyFile(QUrl::fromLocalFile(source), document);

        for (const QString& folder :
            { root, storage.textsDirectory(), storage.pdfsDirectory(), storage.documentsDirectory() })
            QCOMPARE(modeOf(folder), mode_t(0700));
        for (const QString& file : { storage.indexPath(), storage.textPath(item.id), storage.pdfPath(pdf),
                 storage.layoutPath(pdf), document.toLocalFile() })
            QCOMPARE(modeOf(file), mode_t(0600));
        // And the copy kept of an index with undecodable entries.
        const QByteArray partial = R"({"items":[{"title":"no id"}]})";
        writeFileAtomically(storage.indexPath(), partial);
        storage.loadIndex();
        QCOMPARE(modeOf(root + QStringLiteral("/index.with-unreadable-items-") + stamp + QStringLiteral(".json")),
            mode_t(0600));
    }
}

// Each row is an index that yields no list of items at all, which is different from a list with
// some bad entries: the whole file is set aside, not copied.
void LibraryStorageTest::unreadableIndexIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("invalid JSON") << QByteArray(R"({"items":[{"id":)");
    // Valid JSON, but without an "items" key. It counts as unreadable and must not pass for an
    // empty library, or the next save would replace it.
    QTest::newRow("no items") << QByteArray(R"({"version":1,"lastOpenedItemID":null})");
    QTest::newRow("not an object") << QByteArray(R"([{"title":"x"}])");
}

// The load moves the file to a stamped name and then throws, so the exception tells of a move
// already done: the index path is free, and the bytes are found unchanged under the name given by
// keptAt().
void LibraryStorageTest::unreadableIndexIsMovedAside()
{
    QFETCH(QByteArray, contents);
    auto storage = makeStorage();
    writeFileAtomically(storage->indexPath(), contents);
    const QString keptAt = m_root + QStringLiteral("/index.unreadable-") + stamp + QStringLiteral(".json");
    try {
        storage->loadIndex();
        QFAIL("the load should fail");
    } catch (const LibraryIndexUnreadable& error) {
        QCOMPARE(error.keptAt(), keptAt);
        QCOMPARE(*error.userFacingDescription(),
            QStringLiteral("Lectoria couldn’t read your library, so it kept the file as “index.unreadable-") + stamp
                + QStringLiteral(".json” and started a new one."));
    }
    QVERIFY(!QFileInfo::exists(storage->indexPath()));
    QCOMPARE(readWholeFile(keptAt), contents);

    // The next save starts a new index and leaves the kept file alone.
    storage->saveIndex(indexOf({ textItem("New") }));
    QCOMPARE(LibraryIndex::fromJson(readWholeFile(storage->indexPath())).items.size(), 1);
    QCOMPARE(readWholeFile(keptAt), contents);
}

// With the clock fixed, the second file wants the name that the first already has. It gets the
// suffix -2, and the earlier file keeps its contents.
void LibraryStorageTest::unreadableIndexNameTaken()
{
    auto storage = makeStorage();
    const QString first = m_root + QStringLiteral("/index.unreadable-") + stamp + QStringLiteral(".json");
    writeFileAtomically(first, "kept earlier");
    writeFileAtomically(storage->indexPath(), "garbage");
    QVERIFY_THROWS_EXCEPTION(LibraryIndexUnreadable, storage->loadIndex());
    QCOMPARE(readWholeFile(first), QByteArray("kept earlier"));
    QCOMPARE(readWholeFile(m_root + QStringLiteral("/index.unreadable-") + stamp + QStringLiteral("-2.json")),
        QByteArray("garbage"));
}

void LibraryStorageTest::partialIndexIsCopied()
{
    auto storage = makeStorage();
    const LibraryItem first = textItem("First");
    const LibraryItem third = textItem("Third");
    // Removing the title makes just this entry undecodable. The entries on both sides of it load
    // in their order, so [First, Second, Third] gives two items and a count of 1.
    QJsonObject second = textItem("Second").toJson();
    second.remove("title");
    QJsonArray entries { first.toJson(), second, third.toJson() };
    const QByteArray contents = QJsonDocument(QJsonObject { { "version", 1 }, { "items", entries } }).toJson();
    writeFileAtomically(storage->indexPath(), contents);

    const LibraryIndex index = storage->loadIndex();
    QCOMPARE(index.items, (QList<LibraryItem> { first, third }));
    QCOMPARE(index.unreadableItemCount, 1);
    const QString copy = QStringLiteral("index.with-unreadable-items-") + stamp + QStringLiteral(".json");
    // The copy is compared byte by byte with the file as written, so it has to be taken from the
    // raw contents and not be encoded anew from the items that could be read.
    QCOMPARE(readWholeFile(m_root + u'/' + copy), contents);

    // Loaded again within the same second: the copy is there already, and no second one is made.
    QCOMPARE(storage->loadIndex().items.size(), 2);
    QCOMPARE(filesIn(m_root), (QStringList { "index.json", copy }));

    // The next save leaves the undecodable entry to the copy.
    storage->saveIndex(index);
    // Nothing is lost by leaving the entry out of index.json, because the copy holds it. Where no
    // copy could be made, the save has to carry the entry along, as the next test shows.
    QCOMPARE(LibraryIndex::fromJson(readWholeFile(storage->indexPath())).unreadableItemCount, 0);
}

void LibraryStorageTest::unreadableEntriesKeptWhenNoCopyCanBeMade()
{
    auto storage = makeStorage();
    // Every name a copy could take is taken by something else.
    QDir root(m_root);
    // A folder under the wanted name blocks it just as a file would. The plain name and the
    // suffixes -2 to -100 make 100 names, and with all of them occupied the load gives up on the
    // copy but still returns the readable items.
    QVERIFY(root.mkdir(QStringLiteral("index.with-unreadable-items-") + stamp + QStringLiteral(".json")));
    for (int attempt = 2; attempt <= 100; ++attempt)
        QVERIFY(root.mkdir(QStringLiteral("index.with-unreadable-items-%1-%2.json").arg(stamp).arg(attempt)));

    const LibraryItem known = textItem("Known");
    const QJsonObject later {
        { "id", "not for this version" },
        { "title", "From a later version" },
        { "shape", QJsonObject { { "sides", 5 } } },
    };
    writeFileAtomically(storage->indexPath(),
        QJsonDocument(QJsonObject { { "items", QJsonArray { known.toJson(), later } } }).toJson());
    LibraryIndex index = storage->loadIndex();
    QCOMPARE(index.items, QList<LibraryItem> { known });

    // Every save writes the entry back as it stood.
    for (int save = 0; save < 2; ++save) {
        // The list changes before each save, so the entry has to be kept apart from the items the
        // caller passes in. The second round shows that it isn't dropped once it has been written.
        index.items.prepend(textItem(QStringLiteral("Added %1").arg(save)));
        storage->saveIndex(index);
        QJsonArray undecodable;
        const LibraryIndex written = LibraryIndex::fromJson(readWholeFile(storage->indexPath()), &undecodable);
        QCOMPARE(written.items, index.items);
        // Compares the whole object, nested "shape" included: fields that this version knows
        // nothing of have to survive the rewrite.
        QCOMPARE(undecodable, QJsonArray { later });
    }
}

// An unreadable index that could not be moved is still the only copy of those readings. Until it
// can be set aside, saving has to fail with LibraryNotSaved instead of replacing it.
void LibraryStorageTest::failedMoveBlocksSaving()
{
    auto storage = makeStorage();
    const QByteArray unreadable = R"({"items":[{"title":"A reading a later version wrote)";
    writeFileAtomically(storage->indexPath(), unreadable);
    // Setting a file aside renames it within this folder, which needs write permission on the
    // folder and not on the file. The index can therefore still be read, while the move fails.
    setWritable(m_root, false);
    {
        Unprivileged user;
        try {
            storage->loadIndex();
            QFAIL("the load should fail");
        } catch (const LibraryIndexUnreadable&) {
            QFAIL("the file could not have been moved");
        } catch (const FileError& error) {
            QCOMPARE(error.code(), int(FileError::writeNoPermission));
        }
        // The store saves a list without those readings: it must not replace the file, and says that
        // it could not save.
        QVERIFY_THROWS_EXCEPTION(LibraryNotSaved, storage->saveIndex(indexOf({ textItem("New") })));
        QCOMPARE(readWholeFile(storage->indexPath()), unreadable);
    }
    // Once the file can be kept elsewhere, saving goes on.
    setWritable(m_root, true);
    const LibraryIndex later = indexOf({ textItem("Later") });
    // There is no new load in between: the save itself first moves the unreadable file away, now
    // that it can, and then writes the new list. Both files are checked below.
    storage->saveIndex(later);
    QCOMPARE(LibraryIndex::fromJson(readWholeFile(storage->indexPath())).items, later.items);
    QCOMPARE(
        readWholeFile(m_root + QStringLiteral("/index.unreadable-") + stamp + QStringLiteral(".json")), unreadable);
}

// A legacy history is one JSON array with the texts inside it. Loading splits it into an index and
// one text file per reading, writes both, and only then deletes the old file. Ids are accepted in
// either case and written in upper case, a null resume position becomes 0, and the first reading
// becomes the last opened one.
void LibraryStorageTest::migration()
{
    const QString first = QString::fromUtf8("\U0001F600 is a face, and more words follow");
    const QString second = QStringLiteral("Second reading");
    const QJsonArray legacy {
        QJsonObject { { "id", "0e6a1b8c-2f4d-4c1a-9b7e-5d3f2a1c0b9e" }, { "title", "Faces" },
            { "source", "selectedText" }, { "text", first }, { "createdAt", "2024-01-02T03:04:05Z" },
            { "resumePosition", 3 } },
        QJsonObject { { "id", "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F" }, { "title", "Notes" },
            { "source", "droppedFile" }, { "sourceURL", "file:///home/me/Notes.txt" }, { "text", second },
            { "createdAt", "2024-01-01T00:00:00Z" }, { "resumePosition", QJsonValue::Null } },
    };
    writeFileAtomically(m_legacy, QJsonDocument(legacy).toJson());
    auto storage = makeStorage();
    const LibraryIndex index = storage->loadIndex();

    QCOMPARE(index.items.size(), 2);
    const LibraryItem& faces = index.items[0];
    QCOMPARE(uuidText(faces.id), QStringLiteral("0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E"));
    QCOMPARE(faces.title, QStringLiteral("Faces"));
    QCOMPARE(faces.source, TextCaptureRequest::Source::selectedText);
    QCOMPARE(faces.createdAt, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(faces.measurements, TextMeasurements(first));
    // Three characters, the first of two UTF-16 units.
    QCOMPARE(faces.resumeOffset, 4);
    // The legacy entries carry none of these details, so they have to stay unset and not turn into
    // empty values.
    QVERIFY(!faces.textPreview && !faces.pdf && !faces.pagedDocument && !faces.sourceAppBundleID);
    QCOMPARE(index.items[1].sourceURL, QUrl("file:///home/me/Notes.txt"));
    QCOMPARE(index.items[1].resumeOffset, 0);
    QCOMPARE(index.lastOpenedItemID, faces.id);

    QCOMPARE(storage->readText(faces.id), first);
    QCOMPARE(storage->readText(index.items[1].id), second);
    QVERIFY(!QFileInfo::exists(m_legacy));
    // No save was asked for: the load itself has to have written the migrated index, since the
    // legacy file is gone by now.
    const LibraryIndex stored = LibraryIndex::fromJson(readWholeFile(storage->indexPath()));
    QCOMPARE(stored.items, index.items);
    QCOMPARE(stored.lastOpenedItemID, index.lastOpenedItemID);
}

// Legacy positions count characters, while resume offsets count UTF-16 units, in which the emoji
// takes two. Position 2 lies after "a" and the emoji, so the offset is 1 + 2 = 3. Positions
// outside the text are brought to its nearest end: -5 gives 0 and 99 gives 4.
void LibraryStorageTest::migratedResumeOffsets_data()
{
    QTest::addColumn<QJsonValue>("position");
    QTest::addColumn<qint64>("offset");
    // The text is "a😀b": three characters, four UTF-16 units.
    QTest::newRow("negative") << QJsonValue(-5) << qint64(0);
    QTest::newRow("zero") << QJsonValue(0) << qint64(0);
    // An undefined value tells the test to leave the key out altogether, which is not the same
    // input as the null used in the migration test.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    QTest::newRow("after the emoji") << QJsonValue(2) << qint64(3);
    QTest::newRow("integral with a fraction") << QJsonValue(2.0) << qint64(3);
    QTest::newRow("beyond the end") << QJsonValue(99) << qint64(4);
}

void LibraryStorageTest::migratedResumeOffsets()
{
    QFETCH(QJsonValue, position);
    QFETCH(qint64, offset);
    QJsonObject reading { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces) }, { "title", "T" },
        { "source", "clipboard" }, { "text", QString::fromUtf8("a\U0001F600b") },
        { "createdAt", "2024-01-02T03:04:05Z" } };
    if (!position.isUndefined())
        reading.insert("resumePosition", position);
    writeFileAtomically(m_legacy, QJsonDocument(QJsonArray { reading }).toJson());
    QCOMPARE(makeStorage()->loadIndex().items.first().resumeOffset, offset);
}

void LibraryStorageTest::migrationIsAllOrNothing()
{
    const QJsonObject good { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces) }, { "title", "Good" },
        { "source", "clipboard" }, { "text", "Some text" }, { "createdAt", "2024-01-02T03:04:05Z" } };
    QJsonObject bad = good;
    // A position between two characters has no meaning, so 2.5 makes the entry undecodable, while
    // an integral number is accepted. The good reading stands first in the array, so a migration
    // that wrote texts as it went would leave one behind and fail the last check.
    bad.insert("resumePosition", 2.5);
    const QByteArray contents = QJsonDocument(QJsonArray { good, bad }).toJson();
    writeFileAtomically(m_legacy, contents);
    auto storage = makeStorage();
    QVERIFY_THROWS_EXCEPTION(DecodingError, storage->loadIndex());
    QCOMPARE(readWholeFile(m_legacy), contents);
    QVERIFY(!QFileInfo::exists(storage->indexPath()));
    QCOMPARE(filesIn(storage->textsDirectory()), QStringList());
}

// Deleting the old history is the last step of the migration. When it fails, the load throws,
// although the index and the texts are already written; they must remain, and a later save must
// not overwrite them unseen.
void LibraryStorageTest::failedLegacyDeletionKeepsMigratedIndex()
{
    // The legacy file lies in a folder the user cannot change; the library is the user's own.
    const QString lockedFolder = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(lockedFolder));
    m_legacy = lockedFolder + QStringLiteral("/reading-history.json");
    const QJsonObject reading { { "id", QUuid::createUuid().toString(QUuid::WithoutBraces) }, { "title", "Kept" },
        { "source", "clipboard" }, { "text", "Some text" }, { "createdAt", "2024-01-02T03:04:05Z" } };
    writeFileAtomically(m_legacy, QJsonDocument(QJsonArray { reading }).toJson());
    setWritable(lockedFolder, false);
    // QFileDevice keeps its permissions as hexadecimal digits for owner, user, group and other, so
    // 0x7777 grants everything to everyone. The unprivileged user needs this to create the Library
    // folder here.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7777)));
    QByteArray migrated;
    {
        Unprivileged user;
        auto storage = makeStorage();
        QVERIFY_THROWS_EXCEPTION(FileError, storage->loadIndex());
        // The migrated index is kept as bytes, to be compared further down with the file that the
        // save sets aside.
        migrated = readWholeFile(storage->indexPath());
        QCOMPARE(LibraryIndex::fromJson(migrated).items.size(), 1);
        QVERIFY(QFileInfo::exists(m_legacy));

        // The store got nothing and saves its own list: the migrated index goes aside first.
        storage->saveIndex(indexOf({ textItem("New") }));
        QCOMPARE(
            LibraryIndex::fromJson(readWholeFile(storage->indexPath())).items.first().title, QStringLiteral("New"));
        QCOMPARE(
            readWholeFile(m_root + QStringLiteral("/index.unreadable-") + stamp + QStringLiteral(".json")), migrated);
    }
    // Makes the folder writable again, so that the temporary folder can be deleted together with
    // what is in it.
    setWritable(lockedFolder, true);
}

void LibraryStorageTest::copiesNeverReplace()
{
    auto storage = makeStorage();
    const QString source = m_dir->filePath(QStringLiteral("Report.pdf"));
    writeFileAtomically(source, "%PDF-1.4 new");
    PDFLayout layout;
    layout.pages.push_back(PDFLayout::Page { QStringLiteral("Page text"), {} });
    const QUuid id = QUuid::createUuid();

    storage->storePDF(layout, QUrl::fromLocalFile(source), id);
    QCOMPARE(readWholeFile(storage->pdfPath(id)), QByteArray("%PDF-1.4 new"));
    QCOMPARE(PDFLayout::fromJson(storage->readLayout(id)), layout);

    // A second store under the same id fails and writes no layout.
    const QUuid other = QUuid::createUuid();
    // Puts a file where the PDF of this id would go. The store has to fail on the PDF before it
    // writes the layout; the other way round, a new layout would be left beside an old PDF that it
    // doesn't describe.
    writeFileAtomically(storage->pdfPath(other), "%PDF-1.4 old");
    QVERIFY_THROWS_EXCEPTION(FileError, storage->storePDF(layout, QUrl::fromLocalFile(source), other));
    QCOMPARE(readWholeFile(storage->pdfPath(other)), QByteArray("%PDF-1.4 old"));
    QVERIFY(!QFileInfo::exists(storage->layoutPath(other)));

    LibraryItem paged = textItem("Letter");
    paged.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("DOCX"), 3 };
    const QUrl destination = storage->documentURL(paged);
    storage->copyFile(QUrl::fromLocalFile(source), destination);
    QCOMPARE(readWholeFile(destination.toLocalFile()), QByteArray("%PDF-1.4 new"));
    // The source now differs from the copy, so a second copy that replaced the first would show in
    // the comparison.
    writeFileAtomically(source, "changed");
    QVERIFY_THROWS_EXCEPTION(FileError, storage->copyFile(QUrl::fromLocalFile(source), destination));
    QCOMPARE(readWholeFile(destination.toLocalFile()), QByteArray("%PDF-1.4 new"));
    // This destination is still free, so the error can only come from the missing source.
    QVERIFY_THROWS_EXCEPTION(FileError,
        storage->copyFile(QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("absent.docx"))),
            storage->documentURL(textItem("Other"))));
}

// Files are removed in a fixed order: the text, then the PDF, then the layout. A file that doesn't
// exist is passed over, since a reading rarely has all of them, but a file that cannot be deleted
// stops the removal with an error.
void LibraryStorageTest::removeFiles()
{
    auto storage = makeStorage();
    // A text reading: only its text file exists, and that is no failure.
    const LibraryItem text = textItem("Text");
    storage->writeText(QStringLiteral("words"), text.id);
    storage->removeFiles(text.id, storage->documentURL(text));
    QCOMPARE(filesIn(storage->textsDirectory()), QStringList());

    // The first failure ends the removal: the PDF cannot go, so its layout stays.
    const QUuid id = QUuid::createUuid();
    storage->writeText(QStringLiteral("words"), id);
    // A folder with something in it cannot be deleted as a file, whatever the rights of the user,
    // so this makes the removal of the PDF fail without any change of permissions.
    QVERIFY(QDir().mkpath(storage->pdfPath(id) + QStringLiteral("/inside")));
    writeFileAtomically(storage->layoutPath(id), "{}");
    QVERIFY_THROWS_EXCEPTION(FileError, storage->removeFiles(id, storage->documentURL(text)));
    QVERIFY(!QFileInfo::exists(storage->textPath(id)));
    QVERIFY(QFileInfo::exists(storage->layoutPath(id)));
}

// A run killed between writing a reading's files and saving the index leaves files no reading names:
// the next start removes them once it has read the index whole. Other files, files of readings the
// index holds, and files made since the start stay; an index with unreadable items keeps everything.
void LibraryStorageTest::unindexedFilesRemovedAtStart()
{
    const LibraryItem kept = textItem("Kept");
    const QUuid lost = QUuid::createUuid();
    const QUuid lostPDF = QUuid::createUuid();
    QString keptText, lostText, lostLayout, notOurs;
    {
        // The first run: one reading that the index names, a text and a layout that it doesn't,
        // and a file whose name is no id. The block ends this storage before the next start.
        auto earlier = makeStorage();
        earlier->writeText(QStringLiteral("kept"), kept.id);
        earlier->writeText(QStringLiteral("lost"), lost);
        writeFileAtomically(earlier->layoutPath(lostPDF), "{}");
        notOurs = earlier->textsDirectory() + QStringLiteral("/notes.txt");
        writeFileAtomically(notOurs, "mine");
        earlier->saveIndex(indexOf({ kept }));
        keptText = earlier->textPath(kept.id);
        lostText = earlier->textPath(lost);
        lostLayout = earlier->layoutPath(lostPDF);
    }
    QTest::qWait(20); // the files predate the next start

    // An index with an undecodable item: whose files are which is not known, so all stay.
    QJsonArray entries { kept.toJson(), QJsonObject { { "id", "broken" } } };
    writeFileAtomically(m_root + QStringLiteral("/index.json"),
        QJsonDocument(QJsonObject { { "version", 1 }, { "items", entries } }).toJson());
    {
        auto storage = makeStorage();
        QCOMPARE(storage->loadIndex().unreadableItemCount, 1);
        QVERIFY(QFileInfo::exists(lostText) && QFileInfo::exists(lostLayout));
    }

    auto storage = makeStorage();
    // Replaces the index that has the broken entry by a whole one, so that the load below knows
    // all readings and may clean up. The text written next is not in this index either; what keeps
    // it is that it is younger than this storage.
    storage->saveIndex(indexOf({ kept }));
    const QUuid fresh = QUuid::createUuid();
    storage->writeText(QStringLiteral("made since the start"), fresh);
    QCOMPARE(storage->loadIndex().items, QList<LibraryItem> { kept });
    QVERIFY(QFileInfo::exists(keptText));
    QVERIFY(QFileInfo::exists(notOurs));
    QVERIFY(QFileInfo::exists(storage->textPath(fresh)));
    QVERIFY(!QFileInfo::exists(lostText));
    QVERIFY(!QFileInfo::exists(lostLayout));
}

// The ways in which a reading can be missing from the loaded index although its text is still on
// disk. The first two leave a set-aside file that names the reading; in the last two no file that
// can be looked through names it.
enum class Recovery {
    damagedIndex, // index.json cut short: set aside as index.unreadable-<stamp>.json
    itemThisVersionCannotRead, // kept in index.with-unreadable-items-<stamp>.json
    savesAllFailed, // a captured reading's text written, and no index ever saved with it
    setAsideTooLargeToLookThrough, // a set-aside index whose readings cannot be known
};

// Lets QTest::addColumn and QFETCH carry these types in a data table. The macro has to stand
// outside any namespace and after the definition of the type.
Q_DECLARE_METATYPE(Recovery)
Q_DECLARE_METATYPE(test::NotWhatItClaims)

void LibraryStorageTest::recoveredReadingsOutliveRestarts_data()
{
    QTest::addColumn<Recovery>("recovery");
    QTest::newRow("a damaged index") << Recovery::damagedIndex;
    QTest::newRow("an item this version cannot read") << Recovery::itemThisVersionCannotRead;
    QTest::newRow("a captured text whose saves all failed") << Recovery::savesAllFailed;
    QTest::newRow("a set-aside index too large to look through") << Recovery::setAsideTooLargeToLookThrough;
}

// A reading's text is removed only when nothing can bring it back: never while a set-aside index names
// it (or one cannot be looked through), never when it is newer than the index read. Load, recover,
// save, start again and again: every such text is still there.
void LibraryStorageTest::recoveredReadingsOutliveRestarts()
{
    QFETCH(Recovery, recovery);
    const LibraryItem kept = textItem("Kept");
    const LibraryItem atRisk = textItem("At risk");
    QStringList texts;
    {
        // The state before the first start. For savesAllFailed it is an ordinary library without
        // the reading at risk, whose text is written only later; the other cases write that text
        // now and then put an index in place by hand.
        auto earlier = makeStorage();
        earlier->writeText(QStringLiteral("kept"), kept.id);
        QJsonArray entries { kept.toJson() };
        if (recovery == Recovery::savesAllFailed) {
            earlier->saveIndex(indexOf({ kept }));
        } else {
            earlier->writeText(QStringLiteral("the reading at risk"), atRisk.id);
            QJsonObject entry = atRisk.toJson();
            // A source name that this version doesn't know makes the entry undecodable, while its
            // id can still be read from the kept copy.
            if (recovery == Recovery::itemThisVersionCannotRead)
                entry.insert("source", "fromALaterVersion");
            // Beside a set-aside index it is a text no index names.
            if (recovery != Recovery::setAsideTooLargeToLookThrough)
                entries.append(entry);
            QByteArray bytes = QJsonDocument(QJsonObject { { "version", 1 }, { "items", entries } }).toJson();
            if (recovery == Recovery::damagedIndex)
                bytes.chop(40); // cut short inside its last item, after the id
            writeFileAtomically(earlier->indexPath(), bytes);
        }
        // The size is 2 << 30, or 2,147,483,648 bytes, but a sparse file takes up next to no space
        // on disk. A set-aside file of this size may name any reading, so its presence has to keep
        // every text.
        if (recovery == Recovery::setAsideTooLargeToLookThrough)
            QVERIFY(test::makeNotWhatItClaims(m_root + QStringLiteral("/index.unreadable-2020-01-01T00-00-00Z.json"),
                test::NotWhatItClaims::sparseGiant, qint64(2) << 30));
        texts = { earlier->textPath(kept.id), earlier->textPath(atRisk.id) };
    }
    // Must come after all the files are written. With one date for all of them, no text is newer
    // than the index, so the age of a text cannot be what keeps it through the first load.
    dateBack({ m_root, m_root + QStringLiteral("/texts") });

    // Load and recover, then save, as the store does.
    {
        auto storage = makeStorage();
        LibraryIndex index;
        try {
            // Only the damaged index may throw. In that case the variable stays an empty index,
            // and the save below starts the library afresh with just the added reading.
            index = storage->loadIndex();
        } catch (const LibraryIndexUnreadable&) {
            QCOMPARE(recovery, Recovery::damagedIndex);
        }
        if (recovery == Recovery::savesAllFailed) {
            // The capture's text is written; its saves, the one at quit included, all fail.
            storage->writeText(QStringLiteral("the reading at risk"), atRisk.id);
        } else {
            const LibraryItem added = textItem("Added after the recovery");
            // The text goes to disk before the index that names it, so a run that ended between
            // the two would leave an unnamed text and not an entry without its text.
            storage->writeText(QStringLiteral("added"), added.id);
            index.items.prepend(added);
            storage->saveIndex(index);
            texts.append(storage->textPath(added.id));
        }
    }
    // Two more starts, because the first may pass only thanks to dates: each save makes index.json
    // newer than the texts, and from then on the set-aside file has to protect them at each start.
    for (int start = 2; start <= 3; ++start) {
        QTest::qWait(20); // the files predate the start
        auto storage = makeStorage();
        const LibraryIndex index = storage->loadIndex();
        // The index is whole by now, so the cleanup isn't held back by unreadable items; the texts
        // have to survive it for another reason.
        QCOMPARE(index.unreadableItemCount, 0);
        if (recovery == Recovery::damagedIndex)
            QVERIFY(!index.items.isEmpty());
        for (const QString& text : texts)
            QVERIFY2(QFileInfo::exists(text), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(text)));
        // In the excluded case no save ever succeeded, so index.json has to keep its old date and
        // the text stays newer than it. A save here would undo the very condition that is tested.
        if (recovery != Recovery::savesAllFailed)
            storage->saveIndex(index);
    }
}

void LibraryStorageTest::filesNotWhatTheyClaim_data()
{
    using test::NotWhatItClaims;
    QTest::addColumn<QString>("file");
    QTest::addColumn<NotWhatItClaims>("shape");
    // Three kinds of file with two shapes each, and the sparse text below, make seven rows.
    for (const QString& file : { QStringLiteral("index"), QStringLiteral("text"), QStringLiteral("layout") }) {
        QTest::addRow("%s, a link to /dev/zero", qPrintable(file)) << file << NotWhatItClaims::linkToDevZero;
        QTest::addRow("%s, a FIFO", qPrintable(file)) << file << NotWhatItClaims::fifo;
    }
    // Larger than the UTF-8 of the longest text a reading may have.
    QTest::newRow("text, a sparse file beyond the limit") << "text" << NotWhatItClaims::sparseGiant;
}

// The library's own files replaced by what they are not: an index is set aside as unreadable, a text
// or a layout fails to read, each at once.
void LibraryStorageTest::filesNotWhatTheyClaim()
{
    QFETCH(QString, file);
    QFETCH(test::NotWhatItClaims, shape);
    auto storage = makeStorage();
    const QUuid id = QUuid::createUuid();
    const QString path = file == u"index" ? storage->indexPath()
        : file == u"text"                 ? storage->textPath(id)
                                          : storage->layoutPath(id);
    // The size is 64 << 20, or 67,108,864 bytes, which has to exceed the limit on the size of a
    // text.
    QVERIFY(test::makeNotWhatItClaims(path, shape, qint64(64) << 20));
    // Opening a FIFO that nobody writes to blocks, and /dev/zero has no end, so a plain read could
    // hang the test. The object lives until the function returns and so spans each branch.
    const test::Watchdog watchdog("reading a library file that is not what it claims");

    if (file == u"index") {
        QVERIFY_THROWS_EXCEPTION(LibraryIndexUnreadable, storage->loadIndex());
        // exists() follows a link and looks at its target, so the link itself is asked for
        // separately.
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        // Without QDir::System the list would leave out FIFOs and links to devices, which are
        // neither files nor folders.
        QCOMPARE(QDir(m_root).entryList({ "index.unreadable-*.json" }, QDir::AllEntries | QDir::System).size(), 1);
        // The next start begins a new library.
        storage->saveIndex(indexOf({ textItem("New") }));
        QCOMPARE(makeStorage()->loadIndex().items.size(), 1);
    } else if (file == u"text") {
        QVERIFY_THROWS_EXCEPTION(FileError, storage->readText(id));
    } else {
        QVERIFY_THROWS_EXCEPTION(FileError, storage->readLayout(id));
    }
}

// The extension is taken over as it stands, with its case kept. An empty one adds no dot, and an
// item that isn't a paged document gets a bare name.
void LibraryStorageTest::documentURL_data()
{
    QTest::addColumn<std::optional<QString>>("extension");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("docx") << std::optional<QString>("docx") << ".docx";
    QTest::newRow("case kept") << std::optional<QString>("DOCX") << ".DOCX";
    QTest::newRow("empty extension") << std::optional<QString>("") << "";
    QTest::newRow("no paged document") << std::optional<QString>() << "";
}

void LibraryStorageTest::documentURL()
{
    QFETCH(std::optional<QString>, extension);
    QFETCH(QString, suffix);
    auto storage = makeStorage();
    LibraryItem item = textItem("Document");
    // Given in lower case while the expected path has it in upper case: file names use the same
    // form as uuidText.
    item.id = QUuid::fromString(QStringLiteral("0e6a1b8c-2f4d-4c1a-9b7e-5d3f2a1c0b9e"));
    if (extension)
        item.pagedDocument = LibraryItem::PagedDocumentDetails { *extension, 1 };
    QCOMPARE(storage->documentURL(item),
        QUrl::fromLocalFile(m_root + QStringLiteral("/documents/0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E") + suffix));
}

void LibraryStorageTest::textsAreStrictUTF8()
{
    auto storage = makeStorage();
    const QUuid id = QUuid::createUuid();
    // An initial byte-order mark is part of the text: offsets were measured with it.
    const QString text = QChar(0xFEFF) + QString::fromUtf8("Caf\u00e9 \U0001F600");
    storage->writeText(text, id);
    QCOMPARE(readWholeFile(storage->textPath(id)), text.toUtf8());
    // A decoder that dropped the mark would return a text one unit shorter, and each stored offset
    // would point one unit too far.
    QCOMPARE(storage->readText(id), text);

    // The byte C3 opens a sequence of two bytes, but 28 is an ordinary "(" and no continuation
    // byte. The read has to fail instead of putting a replacement character there, which would
    // change the text unnoticed.
    writeFileAtomically(storage->textPath(id), "valid then \xC3\x28 broken");
    QVERIFY_THROWS_EXCEPTION(FileError, storage->readText(id));
    // These three bytes would encode U+D800, half of a surrogate pair, which UTF-8 doesn't allow
    // even though the pattern of the bytes looks regular.
    writeFileAtomically(storage->textPath(id), "an encoded surrogate \xED\xA0\x80");
    QVERIFY_THROWS_EXCEPTION(FileError, storage->readText(id));
    try {
        storage->readText(QUuid::createUuid());
        QFAIL("a missing text should fail");
    } catch (const FileError& error) {
        QCOMPARE(error.code(), int(FileError::readNoSuchFile));
    }
}

void LibraryStorageTest::savesRunInOrder()
{
    auto storage = makeStorage();
    const LibraryIndex first = indexOf({ textItem("First") });
    const LibraryIndex second = indexOf({ textItem("Second"), textItem("Third") });
    // Atomic because the error callbacks run on the queue's thread, not on the thread of the test.
    std::atomic<int> failures = 0;
    const auto onError = [&failures](std::exception_ptr) { ++failures; };
    storage->scheduleSave(first, onError);
    storage->scheduleSave(second, onError);
    // Work queued later runs later.
    const QByteArray seen = test::run(storage->run([&storage] { return readWholeFile(storage->indexPath()); }));
    QCOMPARE(LibraryIndex::fromJson(seen).items, second.items);
    QCOMPARE(failures.load(), 0);

    // A failed save reaches its callback, on the queue's thread.
    QVERIFY(QFile::remove(storage->indexPath()));
    // A file cannot be renamed over a folder, so a folder at the index path makes every following
    // save fail.
    QVERIFY(QDir().mkdir(storage->indexPath()));
    QThread* failedOn = nullptr;
    storage->scheduleSave(first, [&failedOn](std::exception_ptr) { failedOn = QThread::currentThread(); });
    // An empty piece of work, queued behind the save: once it has run, the callback has run too.
    // Only then may failedOn be read, and the callback must not outlive this local variable.
    test::run(storage->run([] {}));
    QVERIFY(failedOn && failedOn != QThread::currentThread());
    // The waiting form hands the error to its caller as an exception, where the scheduled form
    // passes it to the callback.
    QVERIFY_THROWS_EXCEPTION(FileError, storage->saveIndexAndWait(first));
}

// The index has to be replaced in one step: at whatever moment the writer dies, the file holds one
// complete snapshot. All rounds share the same root, so later writers start over what a killed one
// left behind.
void LibraryStorageTest::killedWriterLeavesReadableIndex()
{
    const QString indexPath = m_root + QStringLiteral("/index.json");
    for (int round = 1; round <= 4; ++round) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes the child take the writer's branch in main. It is set only in the child's
        // environment, so this process stays the test runner.
        environment.insert(QStringLiteral("LECTORIA_TEST_INDEX_WRITER"), m_root);
        writer.setProcessEnvironment(environment);
        writer.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(writer.waitForStarted());
        // Let it get some saves done, a different number each round, then kill it mid-stride.
        qsizetype saves = 0;
        // Waits for at least 3, 6, 9 and 12 saves in the four rounds. A word split between two
        // reads isn't counted, which only makes the wait longer. The time limit turns a writer
        // that falls silent into a failed check.
        while (saves < round * 3) {
            QVERIFY(writer.waitForReadyRead(30'000));
            saves += writer.readAll().count("saved");
        }
        writer.kill();
        QVERIFY(writer.waitForFinished(30'000));
        // Shows that the writer was still running when it was killed; had it ended by itself, the
        // exit would count as normal and the round would prove nothing.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const LibraryIndex index = LibraryIndex::fromJson(readWholeFile(indexPath));
        // The two snapshots have 1 and 3000 items, so any other number would mean a mixture or a
        // truncated list.
        QVERIFY(index.items.size() == 1 || index.items.size() == 3000);
        QCOMPARE(index.unreadableItemCount, 0);
    }
}

// Written by hand because the executable has two roles. The variable is looked at before any test
// is set up, so a writer process runs no tests; without the variable, or with an empty one, the
// tests run as usual.
int main(int argc, char** argv)
{
    const QString writerRoot = qEnvironmentVariable("LECTORIA_TEST_INDEX_WRITER");
    if (!writerRoot.isEmpty()) {
        QCoreApplication app(argc, argv);
        return runIndexWriter(writerRoot);
    }
    QCoreApplication app(argc, argv);
    LibraryStorageTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_librarystorage.moc"
