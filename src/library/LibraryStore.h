#pragma once

#include "capturetypes/TextCaptureRequest.h"
#include "documents/pdf/PDFPageEdge.h"
#include "library/LibraryItem.h"
#include "library/ReadingContent.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace lectoria {

struct LibraryIndex;
struct PDFLayout;
class LibraryStorage;
class SpellChecker;

// The library as the rest of the application sees it: the readings newest first, the document
// imports still running, and the reading that was open last. Lives on the GUI thread; every file
// operation goes to LibraryStorage's queue, and after every change the whole index is saved there.
// The GUI thread waits on the disk only in `flush`, at quit. Nothing is saved before `load` has read
// the index: a list made earlier holds only part of the library.
class LibraryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<lectoria::LibraryItem> items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(QList<lectoria::LibraryStore::ImportInProgress> importsInProgress READ importsInProgress NOTIFY
            importsInProgressChanged)

public:
    // One running document import, as the library list shows it.
    struct ImportInProgress {
        QUuid id;
        QString title; // the file name without its extension
        QString kind; // the extension in capitals; empty without one

        bool operator==(const ImportInProgress&) const = default;
    };

    // Opens the storage in its default folders; a failure is kept (see `storageError`), and the
    // store then works in memory only.
    explicit LibraryStore(QObject* parent = nullptr);
    ~LibraryStore() override;

    // Storage failures: the load's, a background save's (delivered later on the GUI thread, never
    // after the store is gone), the final save's, and a removal's. While an index that could not be
    // set aside blocks saving, background saves report LibraryNotSaved once; the final save reports it
    // again.
    std::function<void(std::exception_ptr)> onPersistenceError;

    const QList<LibraryItem>& items() const { return m_items; }
    bool isLoaded() const { return m_isLoaded; }
    const QList<ImportInProgress>& importsInProgress() const { return m_importsInProgress; }
    const std::optional<QUuid>& lastOpenedItemID() const { return m_lastOpenedItemID; }

    // Reads the index (newest first), then fills in missing text previews; `isLoaded` turns true at
    // the very end. Call once.
    QCoro::Task<void> load();
    // The first reading with this id.
    std::optional<LibraryItem> item(const QUuid& id) const;
    // Stores the offset, kept within the reading's text, and saves when it changed.
    void setResumeOffset(qint64 offset, const QUuid& id);
    void setLastOpenedItemID(const std::optional<QUuid>& id);
    // Takes every reading with the item's id out of the list, saves, then deletes its files in the
    // background.
    void remove(const LibraryItem& item);
    // The library's copy of the reading (PDF, document or text file); none without storage. Only
    // builds the path.
    std::optional<QUrl> fileURL(const LibraryItem& item) const;
    // Saves the index synchronously, after every save already queued: at quit. False when the save
    // failed (reported through `onPersistenceError` before this returns).
    bool flush();

    // --- Imports and content ---

    // Decides line-end hyphens of captured text (GUI thread); the shared Hunspell checker when null.
    SpellChecker* spellChecker = nullptr;

    // Captured or pasted text becomes a new reading at the front: line-end hyphens decided for the
    // text's language (only when it has any), the text cleaned, titled, measured and written to its
    // file, then the index saved. Throws TextTooLongError for a text beyond the library's limit (before
    // any work on it), CaptureError emptyText when nothing is left to read, the storage's failure, or
    // the file write's.
    QCoro::Task<LibraryItem> addCapture(TextCaptureRequest request);
    // A PDF becomes a reading: its layout, running lines and hyphen decisions analysed, its reading
    // text built (PDFImportError noText when it has nothing visible, TextTooLongError when it is
    // longer than any reading may be), then the copy and the layout
    // stored; the reading text is kept for the reading's first `loadContent`. The import shows in
    // `importsInProgress` until it ends, however it ends.
    QCoro::Task<LibraryItem> importPDF(QUrl url);
    // Any other file: Word, OpenDocument and EPUB documents are loaded, laid out on pages to count
    // them and copied (their content kept for the first `loadContent`); other files are read as
    // text and go through `addCapture`. Shown in `importsInProgress` like a PDF import.
    QCoro::Task<LibraryItem> importDocument(QUrl url);

    // What a reading reads and shows: the document's content kept by its import (once), the
    // document loaded again, the PDF's reading text rebuilt from its layout with its read edges, or
    // the stored text.
    QCoro::Task<ReadingContent> loadContent(LibraryItem item);
    // Changes which running lines of a PDF reading are read, rebuilding its text, carrying the
    // resume position over by its place on the page and saving the item. None when nothing changed:
    // no such item, not a PDF, the same edges, or the item removed meanwhile.
    QCoro::Task<std::optional<std::pair<LibraryItem, ReadingContent>>> setReadEdges(
        std::set<PDFPageEdge> edges, QUuid itemID);

    // --- For the import and content operations ---

    // The storage, or the failure of its construction rethrown.
    LibraryStorage& storage() const;
    bool hasStorage() const { return m_storage != nullptr; }
    std::exception_ptr storageError() const { return m_storageError; }
    // Puts a new reading at the front of the list, as the list stands now, and saves the index.
    void insertNewItem(const LibraryItem& item);
    // Shows a document import in the list until `finishImport` of the returned entry's id.
    ImportInProgress beginImport(const QUrl& fileURL);
    void finishImport(const QUuid& importID);
    // The content of the document imported last, kept for that reading's first load.
    void setJustRead(const QUuid& itemID, ReadingContent content);
    // Hands the kept content over once, when it belongs to `itemID`; another id leaves it in place.
    std::optional<ReadingContent> takeJustRead(const QUuid& itemID);
    // Queues a save of the index as it is now.
    void persistIndex();

Q_SIGNALS:
    void itemsChanged();
    void isLoadedChanged();
    void importsInProgressChanged();

private:
    // The layout file of a PDF reading, read on the storage queue and decoded off the GUI thread.
    QCoro::Task<PDFLayout> loadLayout(LibraryItem item);

    // The stable order of a loaded index: later creation dates first, equal dates as they stood.
    static void sortItems(QList<LibraryItem>& items);
    LibraryIndex snapshot() const;
    QCoro::Task<void> backfillTextPreviews();
    void reportPersistenceError(std::exception_ptr error);
    // A background save's failure.
    void reportSaveError(std::exception_ptr error);
    void setItems(QList<LibraryItem> items);

    QList<LibraryItem> m_items;
    bool m_isLoaded = false;
    QList<ImportInProgress> m_importsInProgress;
    std::optional<QUuid> m_lastOpenedItemID;
    std::unique_ptr<LibraryStorage> m_storage;
    std::exception_ptr m_storageError;
    std::optional<std::pair<QUuid, ReadingContent>> m_justRead;
    // Saves wait until the index has been read: a list made before that would replace the readings
    // on disk with a part of them.
    bool m_indexRead = false;
    bool m_saveWanted = false;
    bool m_toldNotSaved = false;
};

} // namespace lectoria
