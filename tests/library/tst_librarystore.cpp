/*
 * Tests the library store against real files in a temporary data home that is made anew for each
 * test. A test usually writes an index as an earlier run would have left it, loads a store from
 * it, changes the store, and compares the list in memory with index.json on disk. Saves go through
 * the queue of the store's storage, so a test that reads the file first puts a task of its own on
 * that queue and waits for it. Errors reach the tests through the store's callback, and both their
 * number and their type are checked.
 */
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/UUIDText.h"
#include "library/LibraryIndex.h"
#include "library/LibraryIndexUnreadable.h"
#include "library/LibraryNotSaved.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"

#include "TaskRunner.h"
#include "TempHome.h"
#include "Unprivileged.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace lectoria;

namespace {

using Source = TextCaptureRequest::Source;

// The id is random, so two readings with the same title are still different ones; a test that
// needs to find a reading again has to keep the returned item.
LibraryItem reading(const QString& title, const QDateTime& createdAt, Source source = Source::selectedText)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.source = source;
    item.createdAt = createdAt;
    // The first number is the length that resume offsets are held to: an offset of 500 ends up as
    // 100.
    item.measurements = TextMeasurements(100, 20, 6.0);
    // A reading from another source than a dropped file counts as complete only with a preview.
    // Without one, a load would look for its text and could save the index, which would disturb
    // tests that compare the file before and after.
    if (source != Source::droppedFile)
        item.textPreview = title;
    return item;
}

// A fixed time in UTC keeps the order of readings independent of the local time zone, and whole
// seconds come back unchanged from the index.
QDateTime day(int d)
{
    return QDateTime(QDate(2025, 3, d), QTime(12, 0), Qt::UTC);
}

// Titles stand in for whole readings in comparisons of order, and a failed comparison shows them
// readably.
QStringList titles(const QList<LibraryItem>& items)
{
    QStringList result;
    for (const LibraryItem& item : items)
        result.append(item.title);
    return result;
}

// Records what reaches the store's error callback.
struct ErrorLog {
    // Held as exception pointers, so the concrete type of each error survives until lastIs
    // rethrows it.
    QList<std::exception_ptr> errors;
    // Replaces any callback set before. The lambda keeps the address of this log, so a log must
    // not be copied or moved once it is attached.
    void attach(LibraryStore& store)
    {
        store.onPersistenceError = [this](std::exception_ptr error) { errors.append(error); };
    }
    // Rethrows the newest error to learn its type. An error derived from E matches as well, and an
    // empty log gives false instead of rethrowing nothing.
    template <typename E> bool lastIs() const
    {
        if (errors.isEmpty())
            return false;
        try {
            std::rethrow_exception(errors.last());
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

} // namespace

// QTest runs init and cleanup around each test function, and around each row of one with a data
// table, so no test finds files left by another.
class LibraryStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadsNewestFirst();
    void storageUnavailable();
    void unreadableIndexStartsEmpty();
    void failedLoadReportedOnce();
    void backfillsMissingPreviews();
    void resumeOffset_data();
    void resumeOffset();
    void lastOpenedItem();
    void removal();
    void failedRemovalReported();
    void changesAreSavedInOrder();
    void flushSavesSynchronously();
    void saveFailureReported();
    void saveFailureAfterReleaseIsSilent();
    void heldSavesAreToldOnceAndAtQuit();
    void fileURLs();
    void duplicateIDs();
    void importBookkeeping();
    void readingAddedDuringLoadIsKept();

private:
    // Writes index.json in the default library folder, as a previous run left it.
    void writeIndex(const QList<LibraryItem>& items, std::optional<QUuid> lastOpened = std::nullopt)
    {
        // This storage is separate from the one a store owns and is gone on return. Call the
        // helper before loading the store, which reads the file only then.
        LibraryStorage storage;
        LibraryIndex index;
        index.items = items;
        index.lastOpenedItemID = lastOpened;
        storage.saveIndex(index);
    }
    // The index as it stands once the queue has done everything given to it so far.
    LibraryIndex storedIndex(LibraryStore& store)
    {
        // The file is read by a task on the queue, behind the saves already waiting there, while
        // the JSON is decoded by the caller. Capturing the storage by reference works because the
        // wait ends only after the task has run.
        LibraryStorage& storage = store.storage();
        return LibraryIndex::fromJson(
            test::run(storage.run([&storage] { return readWholeFile(storage.indexPath()); })));
    }
    // An empty task finishes only after those queued before it, so the saves asked for so far have
    // been tried when this returns. Their errors may still be on the way to the callback, which is
    // why tests wait for those separately.
    void drain(LibraryStore& store)
    {
        test::run(store.storage().run([] {}));
    }
    // Put together by hand, so that a test can place or damage the file before there is a store to
    // ask.
    QString indexPath() const { return m_home->dataHome() + QStringLiteral("/LectoriaMac/Library/index.json"); }

    // Must exist before a store is made, since the store takes its folder from the data home at
    // that time.
    std::unique_ptr<test::TempHome> m_home;
};

void LibraryStoreTest::init()
{
    m_home = std::make_unique<test::TempHome>();
}

void LibraryStoreTest::cleanup()
{
    // The stores are local to the test functions and are gone by now, so no save can be running
    // while the folder is deleted.
    m_home.reset();
}

void LibraryStoreTest::loadsNewestFirst()
{
    // Equal dates keep their order in the file; later dates go first.
    writeIndex({ reading("A", day(1)), reading("B", day(3)), reading("C", day(1)), reading("D", day(3)),
                   reading("E", day(2)) },
        QUuid::createUuid());
    LibraryStore store;
    QSignalSpy loaded(&store, &LibraryStore::isLoadedChanged);
    test::run(store.load());
    // The days are 3, 3, 2, 1, 1. B stands before D in the file and A before C, so only a sort
    // that leaves equal dates in place gives this list.
    QCOMPARE(titles(store.items()), (QStringList { "B", "D", "E", "A", "C" }));
    // The id written above names none of the five readings and is kept all the same.
    QVERIFY(store.lastOpenedItemID());
    QVERIFY(store.isLoaded());
    QCOMPARE(loaded.count(), 1);
}

void LibraryStoreTest::storageUnavailable()
{
    // The data home is a file, so no folder can be made below it.
    writeFileAtomically(m_home->dataHome(), "not a folder");
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    QVERIFY(!store.hasStorage());
    // Asking for the storage throws, so callers have to check hasStorage first or be ready to
    // catch.
    QVERIFY_THROWS_EXCEPTION(FileError, store.storage());
    // The log was attached only after the store was made, so it is the load that has to tell of
    // the missing storage. It still ends as loaded, or whoever waits for isLoaded would wait
    // forever.
    test::run(store.load());
    QCOMPARE(log.errors.size(), 1);
    QVERIFY(log.lastIs<FileError>());
    QVERIFY(store.items().isEmpty());
    QVERIFY(store.isLoaded());

    // Memory only: changes stick, nothing is written or reported.
    store.insertNewItem(reading("In memory", day(1)));
    // 40 lies within the reading's length of 100, so it is kept as given.
    store.setResumeOffset(40, store.items().first().id);
    store.setLastOpenedItemID(store.items().first().id);
    store.flush();
    QCOMPARE(store.items().first().resumeOffset, 40);
    QCOMPARE(store.lastOpenedItemID(), store.items().first().id);
    QCOMPARE(store.fileURL(store.items().first()), std::nullopt);
    QCOMPARE(log.errors.size(), 1);
    // Removing reports the missing storage again, from the deletion task.
    store.remove(store.items().first());
    // The files are deleted by a task that outlives the call to remove, so the second error
    // arrives later and has to be waited for.
    QTRY_COMPARE(log.errors.size(), 2);
    QVERIFY(log.lastIs<FileError>());
    QVERIFY(store.items().isEmpty());
}

void LibraryStoreTest::unreadableIndexStartsEmpty()
{
    // No store has been made yet, so the folder for the index has to be created here.
    QVERIFY(QDir().mkpath(QFileInfo(indexPath()).path()));
    writeFileAtomically(indexPath(), "{ not json");
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    QCOMPARE(log.errors.size(), 1);
    // This type means that the broken file could be set aside, which leaves the way free for a new
    // index. When that is impossible the load reports a FileError and saves are held back, as
    // heldSavesAreToldOnceAndAtQuit shows.
    QVERIFY(log.lastIs<LibraryIndexUnreadable>());
    QVERIFY(store.items().isEmpty());
    QVERIFY(!store.lastOpenedItemID());
    QVERIFY(store.isLoaded());
    // The next change starts a new index.
    store.insertNewItem(reading("Fresh", day(1)));
    // Decoding succeeds only if the save has replaced the broken text.
    QCOMPARE(titles(storedIndex(store).items), QStringList { "Fresh" });
}

void LibraryStoreTest::failedLoadReportedOnce()
{
    // A legacy history that does not decode fails the load; it is kept for a later version.
    const QString legacy = m_home->dataHome() + QStringLiteral("/LectoriaMac/reading-history.json");
    QVERIFY(QDir().mkpath(QFileInfo(legacy).path()));
    // The text is valid JSON, but a number stands where the id belongs. The failure therefore
    // comes from decoding the entry and not from parsing the file.
    writeFileAtomically(legacy, "[{\"id\":5}]");
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    QCOMPARE(log.errors.size(), 1);
    QVERIFY(log.lastIs<DecodingError>());
    QVERIFY(store.items().isEmpty());
    QVERIFY(!store.lastOpenedItemID());
    QVERIFY(store.isLoaded());
    QVERIFY(QFileInfo::exists(legacy));
}

void LibraryStoreTest::backfillsMissingPreviews()
{
    // Four readings for four cases: a text to make a preview from, a text file that is missing, a
    // dropped file, and a preview already present. Only the first may change during the load.
    LibraryItem withText = reading("With text", day(3));
    withText.textPreview.reset();
    LibraryItem missingText = reading("Missing text", day(2));
    missingText.textPreview.reset();
    LibraryItem file = reading("File", day(1), Source::droppedFile);
    const LibraryItem hasPreview = reading("Has preview", day(4));
    writeIndex({ withText, missingText, file, hasPreview });
    {
        LibraryStorage storage;
        // Blanks at both ends go, and each run of spaces or line breaks becomes one space, which
        // gives "The whole text of it".
        storage.writeText(QStringLiteral("  The   whole\ntext of it  "), withText.id);
        storage.writeText(QStringLiteral("Files get no preview"), file.id);
        // Differs from the preview the reading already has, so a preview made again from the file
        // would be noticed.
        storage.writeText(QStringLiteral("Already has one"), hasPreview.id);
    }
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    QCOMPARE(store.item(withText.id)->textPreview, QStringLiteral("The whole text of it"));
    // A missing text file leaves the preview unset and is no error, as the empty log below
    // confirms.
    QCOMPARE(store.item(missingText.id)->textPreview, std::nullopt);
    QCOMPARE(store.item(file.id)->textPreview, std::nullopt);
    QCOMPARE(store.item(hasPreview.id)->textPreview, QStringLiteral("Has preview"));
    QVERIFY(log.errors.isEmpty());
    // One save, with the new preview.
    QCOMPARE(storedIndex(store).items, store.items());

    // Nothing to fill in: nothing is saved.
    writeFileAtomically(indexPath(), LibraryIndex { 1, std::nullopt, { hasPreview }, 0 }.toJson());
    const QByteArray before = readWholeFile(indexPath());
    LibraryStore again;
    test::run(again.load());
    // A save queued by the load would be written only later; without this wait the comparison
    // could pass before it.
    drain(again);
    QCOMPARE(readWholeFile(indexPath()), before);
}

// Each row gives the offset asked for, the offset the reading then holds, and whether this counts
// as a change. Offsets are held between 0 and the length: -5 becomes 0, 500 becomes 100, and both
// ends are allowed.
void LibraryStoreTest::resumeOffset_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<bool>("saved");
    // The reading is 100 units long and resumes at 30.
    QTest::newRow("inside") << qint64(55) << qint64(55) << true;
    QTest::newRow("negative") << qint64(-5) << qint64(0) << true;
    QTest::newRow("beyond the end") << qint64(500) << qint64(100) << true;
    // Asking for the offset already held must neither signal nor touch the file.
    QTest::newRow("unchanged") << qint64(30) << qint64(30) << false;
}

void LibraryStoreTest::resumeOffset()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, stored);
    QFETCH(bool, saved);
    LibraryItem item = reading("Reading", day(1));
    item.resumeOffset = 30;
    writeIndex({ item });
    LibraryStore store;
    test::run(store.load());
    // Made after the load, so the signals of the load itself are not counted.
    QSignalSpy changed(&store, &LibraryStore::itemsChanged);
    const QByteArray before = readWholeFile(indexPath());

    store.setResumeOffset(offset, item.id);
    store.setResumeOffset(offset, QUuid::createUuid()); // unknown: nothing
    QCOMPARE(store.item(item.id)->resumeOffset, stored);
    // Two calls were made, but the one with the unknown id must not signal, so a change gives
    // exactly one.
    QCOMPARE(changed.count(), saved ? 1 : 0);
    // That nothing was saved can only be told once the queue has been worked off.
    drain(store);
    if (saved)
        QCOMPARE(storedIndex(store).items.first().resumeOffset, stored);
    else
        QCOMPARE(readWholeFile(indexPath()), before);
}

void LibraryStoreTest::lastOpenedItem()
{
    const LibraryItem item = reading("Reading", day(1));
    writeIndex({ item }, item.id);
    LibraryStore store;
    test::run(store.load());
    const QByteArray before = readWholeFile(indexPath());
    // The same id as before is no change, so the file must keep its bytes.
    store.setLastOpenedItemID(item.id);
    drain(store);
    QCOMPARE(readWholeFile(indexPath()), before);

    // Clearing the id is a change like any other and has to reach the file.
    store.setLastOpenedItemID(std::nullopt);
    QCOMPARE(storedIndex(store).lastOpenedItemID, std::nullopt);
    // Need not name a reading of the list.
    const QUuid other = QUuid::createUuid();
    store.setLastOpenedItemID(other);
    QCOMPARE(storedIndex(store).lastOpenedItemID, other);
}

void LibraryStoreTest::removal()
{
    const LibraryItem text = reading("Text", day(3));
    LibraryItem paged = reading("Paged", day(2), Source::droppedFile);
    // These details decide where documentURL puts the copy, so they must be set before the path is
    // asked for.
    paged.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("epub"), 10 };
    const LibraryItem other = reading("Other", day(1));
    writeIndex({ text, paged, other }, paged.id);
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    store.storage().writeText(QStringLiteral("words"), text.id);
    const QString document = store.storage().documentURL(paged).toLocalFile();
    writeFileAtomically(document, "EPUB bytes");

    // The last opened reading: cleared.
    store.remove(paged);
    QCOMPARE(titles(store.items()), (QStringList { "Text", "Other" }));
    QVERIFY(!store.lastOpenedItemID());
    // The copy is deleted by a later task, so the test polls for it, while the list and the last
    // opened id are already changed when remove returns.
    QTRY_VERIFY(!QFileInfo::exists(document));
    QCOMPARE(titles(storedIndex(store).items), (QStringList { "Text", "Other" }));

    // Another reading: the last opened one stays.
    store.setLastOpenedItemID(other.id);
    store.remove(text);
    // The last opened id is cleared only when it names the reading being removed.
    QCOMPARE(store.lastOpenedItemID(), other.id);
    QTRY_VERIFY(!QFileInfo::exists(store.storage().textPath(text.id)));

    // A reading that is not in the list: still saved and its files still deleted.
    const LibraryItem stray = reading("Stray", day(5));
    store.storage().writeText(QStringLiteral("left behind"), stray.id);
    writeFileAtomically(indexPath(), "changed on disk");
    // The index now holds text that is no JSON. The store does not read it again but writes its
    // own list over it, so decoding the file below proves that removing an unlisted reading saves
    // too.
    store.remove(stray);
    QTRY_VERIFY(!QFileInfo::exists(store.storage().textPath(stray.id)));
    QCOMPARE(titles(storedIndex(store).items), QStringList { "Other" });
    QVERIFY(log.errors.isEmpty());
}

void LibraryStoreTest::failedRemovalReported()
{
    LibraryItem paged = reading("Paged", day(1), Source::droppedFile);
    paged.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("docx"), 1 };
    writeIndex({ paged });
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    // A folder where the copy should be cannot be deleted as a file.
    QVERIFY(QDir().mkpath(store.storage().documentURL(paged).toLocalFile() + QStringLiteral("/inside")));
    // The folder inside makes the one at the document's path non-empty, so deleting it fails and
    // the deletion task has an error to report.
    store.remove(paged);
    QTRY_COMPARE(log.errors.size(), 1);
    QVERIFY(log.lastIs<FileError>());
    // A file that cannot be deleted does not bring the reading back: it is gone from the list and
    // the saved index, and the error is all that remains.
    QVERIFY(store.items().isEmpty());
    QVERIFY(storedIndex(store).items.isEmpty());
}

void LibraryStoreTest::changesAreSavedInOrder()
{
    const LibraryItem item = reading("Reading", day(1));
    writeIndex({ item });
    LibraryStore store;
    test::run(store.load());
    // The changes follow each other without waiting for a save. Were an older save to land after a
    // newer one, the file would end with an offset below 50.
    for (qint64 offset = 1; offset <= 50; ++offset)
        store.setResumeOffset(offset, item.id);
    store.insertNewItem(reading("Newest", day(2)));
    store.setLastOpenedItemID(item.id);
    // This read is queued behind the saves of all 52 changes: fifty offsets, one insertion and one
    // last opened id.
    const LibraryIndex stored = storedIndex(store);
    QCOMPARE(titles(stored.items), (QStringList { "Newest", "Reading" }));
    // "Newest" is dated a day later and stands in front, so the reading with the offset is now the
    // last one.
    QCOMPARE(stored.items.last().resumeOffset, 50);
    QCOMPARE(stored.lastOpenedItemID, item.id);
}

void LibraryStoreTest::flushSavesSynchronously()
{
    const LibraryItem item = reading("Reading", day(1));
    writeIndex({ item });
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    store.setResumeOffset(77, item.id);
    store.flush();
    // Already on disk when flush returns: no event loop has run.
    QCOMPARE(LibraryIndex::fromJson(readWholeFile(indexPath())).items.first().resumeOffset, 77);

    // A failure is reported before flush returns.
    QVERIFY(QFile::remove(indexPath()));
    // A file cannot replace a folder of the same name, whatever rights the user has, so each save
    // from here on fails.
    QVERIFY(QDir().mkdir(indexPath()));
    // Nothing has changed since the last flush, yet it writes again and so runs into the folder.
    store.flush();
    QCOMPARE(log.errors.size(), 1);
    QVERIFY(log.lastIs<FileError>());
}

void LibraryStoreTest::saveFailureReported()
{
    const LibraryItem item = reading("Reading", day(1));
    writeIndex({ item });
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    // Saves still waiting must finish first, or one could write the file again between its removal
    // and the making of the folder.
    drain(store);
    QVERIFY(QFile::remove(indexPath()));
    QVERIFY(QDir().mkdir(indexPath()));
    store.setResumeOffset(10, item.id);
    // The save runs on the queue and its error comes back through the event loop, so the test has
    // to keep that loop running.
    QTRY_COMPARE(log.errors.size(), 1);
    QVERIFY(log.lastIs<FileError>());
    // The change stays in memory.
    QCOMPARE(store.item(item.id)->resumeOffset, 10);
}

void LibraryStoreTest::saveFailureAfterReleaseIsSilent()
{
    const LibraryItem item = reading("Reading", day(1));
    writeIndex({ item });
    // Lives outside the block, so a callback that came too late would still have a valid place to
    // write to.
    bool reported = false;
    {
        LibraryStore store;
        store.onPersistenceError = [&reported](std::exception_ptr) { reported = true; };
        test::run(store.load());
        drain(store);
        QVERIFY(QFile::remove(indexPath()));
        QVERIFY(QDir().mkdir(indexPath()));
        // The save is only queued here; the closing brace destroys the store before an event loop
        // can deliver the error.
        store.setResumeOffset(10, item.id);
        // The store goes before the failure reaches it; its storage finishes the save first.
    }
    // Gives a report that is still waiting in the event queue its chance to arrive, since
    // otherwise the check below would prove nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!reported);
}

// An index that could not be read nor set aside holds every save back, so that its readings are not
// lost: the user hears of it once while saves keep being tried, and again from the final save.
void LibraryStoreTest::heldSavesAreToldOnceAndAtQuit()
{
    const QString library = QFileInfo(indexPath()).path();
    // The JSON breaks off inside a string, so parsing it must fail.
    const QByteArray unreadable = R"({"items":[{"title":"A reading a later version wrote)";
    {
        LibraryStore store;
        ErrorLog log;
        log.attach(store);
        // The store above has already set up its folder, so the file can be written at once. Its
        // mode lets everyone read it, since the load has to fail on the content and not on opening
        // the file.
        writeFileAtomically(
            indexPath(), unreadable, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Reachable by the unprivileged user; the library folder closed to writing.
        for (const QString& folder : { m_home->path(), m_home->dataHome(), QFileInfo(library).path() })
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // Files in the folder can still be read, but none can be created, renamed or deleted
        // there. That stops the index from being set aside.
        QVERIFY(::chmod(QFile::encodeName(library).constData(), 0555) == 0);
        // Runs on each way out, also when a failed check returns early, so the temporary home can
        // be deleted. It is declared before the user object and therefore runs after that one is
        // gone.
        const auto reopen = qScopeGuard([&library] { ::chmod(QFile::encodeName(library).constData(), 0700); });
        // Root is not bound by permission bits, so the closed folder would stop nothing if the
        // tests ran as root.
        test::Unprivileged user;
        test::run(store.load());
        // The load says why it could not set the file aside.
        QCOMPARE(log.errors.size(), 1);
        QVERIFY(log.lastIs<FileError>());

        // Three changes follow, each with a save that is held back, and together they may add only
        // one error.
        store.insertNewItem(reading("New", day(1)));
        store.setLastOpenedItemID(store.items().first().id);
        store.setResumeOffset(5, store.items().first().id);
        drain(store);
        // One error came from the load and one from the first held save.
        QTRY_COMPARE(log.errors.size(), 2);
        QVERIFY(log.lastIs<LibraryNotSaved>());
        // The later held saves say nothing more.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(log.errors.size(), 2);

        // A flush is the last chance to save, so it reports again even though the user has been
        // told, and returns false.
        QVERIFY(!store.flush());
        QCOMPARE(log.errors.size(), 3);
        QVERIFY(log.lastIs<LibraryNotSaved>());
        QCOMPARE(readWholeFile(indexPath()), unreadable);
    }
    // Once the file can be set aside, the next save goes through.
    QVERIFY(::chmod(QFile::encodeName(library).constData(), 0700) == 0);
    // A second start on the same file: the folder is open now, so the load sets the file aside and
    // reports the other error type.
    LibraryStore store;
    ErrorLog log;
    log.attach(store);
    test::run(store.load());
    QVERIFY(log.lastIs<LibraryIndexUnreadable>());
    store.insertNewItem(reading("Kept", day(1)));
    QVERIFY(store.flush());
    QCOMPARE(titles(storedIndex(store).items), QStringList { "Kept" });
}

void LibraryStoreTest::fileURLs()
{
    // File addresses follow from the item and the folder alone, so nothing is loaded or inserted.
    LibraryStore store;
    const QString root = m_home->dataHome() + QStringLiteral("/LectoriaMac/Library/");
    LibraryItem item = reading("Reading", day(1));
    item.id = QUuid::fromString(QStringLiteral("0e6a1b8c-2f4d-4c1a-9b7e-5d3f2a1c0b9e"));
    // The id appears in upper case and without braces in file names. On a file system that tells
    // case apart, another spelling would miss existing files.
    const QString id = QStringLiteral("0E6A1B8C-2F4D-4C1A-9B7E-5D3F2A1C0B9E");
    QCOMPARE(store.fileURL(item), QUrl::fromLocalFile(root + QStringLiteral("texts/") + id + QStringLiteral(".txt")));
    // The type becomes the extension exactly as given, so "DOCX" stays in upper case.
    item.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("DOCX"), 2 };
    QCOMPARE(
        store.fileURL(item), QUrl::fromLocalFile(root + QStringLiteral("documents/") + id + QStringLiteral(".DOCX")));
    // The paged details are still set, so this also shows that a PDF takes precedence over them.
    item.pdf = LibraryItem::PDFDetails { 3, {}, {} };
    QCOMPARE(store.fileURL(item), QUrl::fromLocalFile(root + QStringLiteral("pdfs/") + id + QStringLiteral(".pdf")));
}

void LibraryStoreTest::duplicateIDs()
{
    LibraryItem first = reading("First", day(2));
    // The copy keeps the id, which an index on disk may contain twice.
    LibraryItem second = first;
    second.title = QStringLiteral("Second");
    second.createdAt = day(1);
    writeIndex({ first, second, reading("Other", day(0)) });
    LibraryStore store;
    test::run(store.load());
    // A lookup by id takes the first match in the list, and the newer date puts "First" there. The
    // offset below therefore changes that one and leaves the second at 0.
    QCOMPARE(store.item(first.id)->title, QStringLiteral("First"));
    store.setResumeOffset(9, first.id);
    QCOMPARE(store.items().at(0).resumeOffset, 9);
    QCOMPARE(store.items().at(1).resumeOffset, 0);
    // Removing goes by id and takes every match, so both copies disappear.
    store.remove(first);
    QCOMPARE(titles(store.items()), QStringList { "Other" });
}

void LibraryStoreTest::importBookkeeping()
{
    LibraryStore store;
    QSignalSpy changed(&store, &LibraryStore::importsInProgressChanged);
    // Only the last extension is cut off: "Report.final.pdf" gives the title "Report.final" and
    // the kind "PDF". A name without a dot has an empty kind.
    const auto report = store.beginImport(QUrl::fromLocalFile(QStringLiteral("/home/me/Report.final.pdf")));
    const auto notes = store.beginImport(QUrl::fromLocalFile(QStringLiteral("/home/me/Notes")));
    const auto book = store.beginImport(QUrl::fromLocalFile(QStringLiteral("/home/me/My%20Book.Epub")));
    QCOMPARE(report.title, QStringLiteral("Report.final"));
    QCOMPARE(report.kind, QStringLiteral("PDF"));
    QCOMPARE(notes.title, QStringLiteral("Notes"));
    QCOMPARE(notes.kind, QString());
    QCOMPARE(book.kind, QStringLiteral("EPUB"));
    QVERIFY(report.id != notes.id);
    QCOMPARE(store.importsInProgress(), (QList<LibraryStore::ImportInProgress> { report, notes, book }));

    store.finishImport(notes.id);
    QCOMPARE(store.importsInProgress(), (QList<LibraryStore::ImportInProgress> { report, book }));
    store.finishImport(notes.id); // already gone
    // Three imports begun and one finished make four signals; finishing one that is already gone
    // adds none.
    QCOMPARE(changed.count(), 4);

    // The content of a paged import is handed over once, to its own reading only.
    const QUuid justImported = QUuid::createUuid();
    store.setJustRead(justImported, ReadingContent { QStringLiteral("Pages"), std::nullopt, std::nullopt });
    // Asking for another reading returns nothing and must also leave the waiting content in place
    // for its owner.
    QVERIFY(!store.takeJustRead(QUuid::createUuid()));
    QCOMPARE(store.takeJustRead(justImported)->text, QStringLiteral("Pages"));
    QVERIFY(!store.takeJustRead(justImported));
}

void LibraryStoreTest::readingAddedDuringLoadIsKept()
{
    writeIndex({ reading("Old", day(1)), reading("Older", day(0)) });
    LibraryStore store;
    // A QCoro task starts running when it is called, so the load is already under way here and
    // waits for the index while the capture comes in.
    QCoro::Task<void> loading = store.load();
    // A capture that finishes before the index has been read.
    store.insertNewItem(reading("Captured at launch", day(2)));
    // Not saved yet: the list is not the library until the index has been read.
    QCOMPARE(LibraryIndex::fromJson(readWholeFile(indexPath())).items.size(), 2);
    // Lets the load finish. It has to merge what it read with the capture already in the list,
    // since simply replacing the list would lose that reading.
    test::run(std::move(loading));
    QCOMPARE(titles(store.items()), (QStringList { "Captured at launch", "Old", "Older" }));
    QCOMPARE(titles(storedIndex(store).items), (QStringList { "Captured at launch", "Old", "Older" }));
}

// The store needs an event loop for its tasks but no window system, so the tests also run without
// a display.
QTEST_GUILESS_MAIN(LibraryStoreTest)
#include "tst_librarystore.moc"
