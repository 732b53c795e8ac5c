/*
 * Keeps the list of readings in memory and mirrors its changes to an index file through a storage
 * object that works on its own thread. A change alters the list, emits a signal and calls
 * persistIndex, which hands a snapshot to the storage queue. The load has to come first: until the
 * index has been read, a save request only sets a flag, and the load then queues one save for them
 * all. The coroutines hold a QPointer to the store and test it after each wait, because the store
 * can be destroyed while they are suspended. Without storage the list still works, but nothing
 * reaches the disk.
 */
#include "library/LibraryStore.h"

#include "base/PathExtension.h"
#include "base/async/Spawn.h"
#include "library/LibraryIndex.h"
#include "library/LibraryNotSaved.h"
#include "library/LibraryStorage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace lectoria {

LibraryStore::LibraryStore(QObject* parent)
    : QObject(parent)
{
    // A failure must not escape the constructor. It leaves m_storage null, which the other methods
    // test, and keeps the exception so that load, remove and storage() can pass it on later.
    try {
        m_storage = std::make_unique<LibraryStorage>();
    } catch (...) {
        m_storageError = std::current_exception();
    }
}

LibraryStore::~LibraryStore() = default;

LibraryStorage& LibraryStore::storage() const
{
    if (!m_storage)
        std::rethrow_exception(m_storageError);
    return *m_storage;
}

void LibraryStore::sortItems(QList<LibraryItem>& items)
{
    // Comparing with > puts the latest date first. Equal dates compare false both ways, so the
    // stable sort leaves them in their stored order.
    std::stable_sort(items.begin(), items.end(),
        [](const LibraryItem& a, const LibraryItem& b) { return a.createdAt > b.createdAt; });
}

QCoro::Task<void> LibraryStore::load()
{
    const QPointer<LibraryStore> self(this);
    if (!m_storage) {
        m_indexRead = true;
        reportPersistenceError(m_storageError);
    } else {
        LibraryStorage* storage = m_storage.get();
        // Runs on the storage thread, so it captures the storage pointer and not the store. The
        // pointer stays valid because the storage's destructor waits for queued work. Sorting here
        // keeps that cost off the GUI thread too.
        auto work = [storage] {
            LibraryIndex index = storage->loadIndex();
            sortItems(index.items);
            return index;
        };
        QCoro::Task<LibraryIndex> reading = storage->run(std::move(work));
        // The outcome is held in these two variables so that success and failure both pass the
        // check of self below before any member is touched.
        std::optional<LibraryIndex> index;
        std::exception_ptr failure;
        try {
            index = co_await std::move(reading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Set after a failed read as well, otherwise later saves would be put off for good. The
        // storage itself moves an index it did not load aside before replacing it.
        m_indexRead = true;
        if (index) {
            if (m_items.isEmpty()) {
                setItems(std::move(index->items));
            } else {
                // Readings added while the index was read stay in front of it.
                QList<LibraryItem> items = m_items;
                // Where both lists hold an id, the entry in memory wins. With C in memory and C,
                // B, A in the index, the result is C, B, A with the C from memory.
                QSet<QUuid> added;
                for (const LibraryItem& item : items)
                    added.insert(item.id);
                items.reserve(items.size() + index->items.size());
                for (LibraryItem& item : index->items)
                    if (!added.contains(item.id))
                        items.append(std::move(item));
                setItems(std::move(items));
            }
            m_lastOpenedItemID = index->lastOpenedItemID;
        } else {
            reportPersistenceError(failure);
        }
        // Changes made during the read were only noted. They are saved now that the list holds the
        // loaded readings as well.
        if (m_saveWanted)
            persistIndex();
    }
    co_await backfillTextPreviews();
    if (!self)
        co_return;
    m_isLoaded = true;
    Q_EMIT isLoadedChanged();
}

QCoro::Task<void> LibraryStore::backfillTextPreviews()
{
    if (!m_storage)
        co_return;
    const QPointer<LibraryStore> self(this);
    LibraryStorage* storage = m_storage.get();
    // The list can change during each wait below, so the loop walks its own copy, which shares the
    // data until m_items is modified.
    const QList<LibraryItem> snapshotItems = m_items;
    QHash<QUuid, QString> previews;
    for (const LibraryItem& item : snapshotItems) {
        if (item.source == TextCaptureRequest::Source::droppedFile || item.textPreview)
            continue;
        const QUuid id = item.id;
        auto work = [storage, id] { return LibraryItem::makeTextPreview(storage->readText(id)); };
        QCoro::Task<QString> reading = storage->run(std::move(work));
        try {
            QString preview = co_await std::move(reading);
            previews.insert(id, std::move(preview));
        } catch (...) {
            // A missing or unreadable text leaves the reading without a preview.
        }
        if (!self)
            co_return;
    }
    if (previews.isEmpty())
        co_return;
    bool changed = false;
    // Previews are matched by id against the list as it is now: a reading removed during the waits
    // is passed over, and one added meanwhile keeps what it has.
    for (LibraryItem& item : m_items) {
        const auto found = previews.constFind(item.id);
        if (found != previews.constEnd()) {
            item.textPreview = *found;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT itemsChanged();
    persistIndex();
}

std::optional<LibraryItem> LibraryStore::item(const QUuid& id) const
{
    for (const LibraryItem& item : m_items)
        if (item.id == id)
            return item;
    return std::nullopt;
}

void LibraryStore::setResumeOffset(qint64 offset, const QUuid& id)
{
    for (LibraryItem& item : m_items) {
        if (item.id != id)
            continue;
        // The stored length is outside input too: never let it make the offset negative.
        const qint64 clamped = std::clamp<qint64>(offset, 0, std::max<qint64>(item.measurements.length, 0));
        // An offset that ends up at the stored value causes no signal and no save. With a length
        // of 500, an offset of 620 becomes 500, so passing 620 again stops here.
        if (clamped == item.resumeOffset)
            return;
        item.resumeOffset = clamped;
        Q_EMIT itemsChanged();
        persistIndex();
        return;
    }
}

void LibraryStore::setLastOpenedItemID(const std::optional<QUuid>& id)
{
    if (id == m_lastOpenedItemID)
        return;
    m_lastOpenedItemID = id;
    persistIndex();
}

void LibraryStore::remove(const LibraryItem& item)
{
    const QUuid id = item.id;
    QList<LibraryItem> remaining = m_items;
    remaining.removeIf([&id](const LibraryItem& element) { return element.id == id; });
    if (remaining.size() != m_items.size())
        setItems(std::move(remaining));
    if (m_lastOpenedItemID == id)
        m_lastOpenedItemID.reset();
    // Queued before the deletion, and the queue keeps submission order. Once the index has been
    // read, it therefore stops naming the reading before the files go, and a run killed in between
    // leaves only unindexed files, which a later load can clear away.
    persistIndex();

    std::optional<QUrl> documentURL;
    if (m_storage)
        documentURL = m_storage->documentURL(item);
    spawn(this, [this, id, documentURL](CancellationToken) -> QCoro::Task<void> {
        const QPointer<LibraryStore> self(this);
        if (!m_storage) {
            reportPersistenceError(m_storageError);
            co_return;
        }
        LibraryStorage* storage = m_storage.get();
        auto work = [storage, id, url = *documentURL] { storage->removeFiles(id, url); };
        QCoro::Task<void> removing = storage->run(std::move(work));
        std::exception_ptr failure;
        try {
            co_await std::move(removing);
        } catch (...) {
            failure = std::current_exception();
        }
        // A failed deletion is only reported; the reading does not come back into the list.
        if (self && failure)
            reportPersistenceError(failure);
    });
}

std::optional<QUrl> LibraryStore::fileURL(const LibraryItem& item) const
{
    if (!m_storage)
        return std::nullopt;
    if (item.pdf)
        return QUrl::fromLocalFile(m_storage->pdfPath(item.id));
    if (item.pagedDocument)
        return m_storage->documentURL(item);
    return QUrl::fromLocalFile(m_storage->textPath(item.id));
}

bool LibraryStore::flush()
{
    // Before the index has been read, this list is not the library: leave the file alone.
    if (!m_storage || !m_indexRead)
        return true;
    try {
        m_storage->saveIndexAndWait(snapshot());
        return true;
    } catch (...) {
        // Called directly and not through reportSaveError, whose once-only flag could otherwise
        // swallow a refusal that was already reported.
        if (onPersistenceError)
            onPersistenceError(std::current_exception());
        return false;
    }
}

void LibraryStore::insertNewItem(const LibraryItem& item)
{
    m_items.prepend(item);
    Q_EMIT itemsChanged();
    persistIndex();
}

LibraryStore::ImportInProgress LibraryStore::beginImport(const QUrl& fileURL)
{
    const QString name = fileURL.fileName();
    // Report.docx gives the title Report and the kind DOCX. The fresh id keeps two imports of the
    // same file apart, so each one ends only its own entry.
    ImportInProgress entry { QUuid::createUuid(), deletingPathExtension(name), pathExtension(name).toUpper() };
    m_importsInProgress.append(entry);
    Q_EMIT importsInProgressChanged();
    return entry;
}

void LibraryStore::finishImport(const QUuid& importID)
{
    if (m_importsInProgress.removeIf([&importID](const ImportInProgress& entry) { return entry.id == importID; }) > 0)
        Q_EMIT importsInProgressChanged();
}

void LibraryStore::setJustRead(const QUuid& itemID, ReadingContent content)
{
    // There is a single slot: content still waiting for another reading is dropped here.
    m_justRead.emplace(itemID, std::move(content));
}

std::optional<ReadingContent> LibraryStore::takeJustRead(const QUuid& itemID)
{
    if (!m_justRead || m_justRead->first != itemID)
        return std::nullopt;
    std::optional<ReadingContent> content = std::move(m_justRead->second);
    // Moving the content out leaves the optional engaged, so without this reset a second call
    // would hand over a moved-from value.
    m_justRead.reset();
    return content;
}

LibraryIndex LibraryStore::snapshot() const
{
    LibraryIndex index;
    index.lastOpenedItemID = m_lastOpenedItemID;
    index.items = m_items; // shares the list's data until one side changes
    return index;
}

void LibraryStore::persistIndex()
{
    if (!m_storage)
        return;
    if (!m_indexRead) {
        m_saveWanted = true;
        return;
    }
    m_saveWanted = false;
    // The callback runs on the storage's thread: it only posts to the GUI thread, where the store is
    // looked up again.
    const QPointer<LibraryStore> self(this);
    // The snapshot is taken now, on the calling thread, so later changes to the list cannot reach
    // the save already queued.
    m_storage->scheduleSave(snapshot(), [self](std::exception_ptr error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, error] {
                if (self)
                    self->reportSaveError(error);
            },
            Qt::QueuedConnection);
    });
}

void LibraryStore::reportSaveError(std::exception_ptr error)
{
    // Every save is refused alike while the index is held: once is enough to tell the user.
    try {
        std::rethrow_exception(error);
    } catch (const LibraryNotSaved&) {
        // The exchange returns the old flag: false the first time, which goes on to the report,
        // and true afterwards, which stops here. Other errors land in the empty handler below and
        // are reported each time.
        if (std::exchange(m_toldNotSaved, true))
            return;
    } catch (...) {
    }
    reportPersistenceError(std::move(error));
}

void LibraryStore::reportPersistenceError(std::exception_ptr error)
{
    // With no callback set, the error is dropped silently.
    if (onPersistenceError)
        onPersistenceError(std::move(error));
}

void LibraryStore::setItems(QList<LibraryItem> items)
{
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

} // namespace lectoria
