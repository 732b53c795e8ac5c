#pragma once

#include "base/async/Concurrent.h"
#include "library/LibraryIndex.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include <time.h>

namespace lectoria {

struct PDFLayout;

// The only code that touches the library folder (<data home>/LectoriaMac/Library): index.json, and
// per reading texts/<ID>.txt, pdfs/<ID>.pdf with pdfs/<ID>.layout.json, or documents/<ID>.<ext>,
// where <ID> is the reading's id in upper-case UUID text.
//
// Every file operation runs on the storage's own queue, one worker thread that takes work strictly
// in submission order: reach the blocking operations below through `run`, `scheduleSave` or
// `saveIndexAndWait`, never call them on the GUI thread. The folder fields are fixed at
// construction and readable anywhere.
class LibraryStorage {
public:
    // `rootDirectory` defaults to <application support>/Library and `legacyHistoryPath` to
    // <application support>/reading-history.json. Creates texts/, pdfs/ and documents/; the root and
    // these folders are private to the user (0700, older ones narrowed), and so are the files written
    // in them (0600).
    // Throws FileError when a folder cannot be found or made. `now` dates the names of kept files
    // (the current time by default).
    explicit LibraryStorage(std::optional<QString> rootDirectory = std::nullopt,
        std::optional<QString> legacyHistoryPath = std::nullopt, std::function<QDateTime()> now = {});
    // Waits for the work already queued.
    ~LibraryStorage();
    LibraryStorage(const LibraryStorage&) = delete;
    LibraryStorage& operator=(const LibraryStorage&) = delete;

    const QString& rootDirectory() const { return m_rootDirectory; }
    const QString& indexPath() const { return m_indexPath; }
    const QString& textsDirectory() const { return m_textsDirectory; }
    const QString& pdfsDirectory() const { return m_pdfsDirectory; }
    const QString& documentsDirectory() const { return m_documentsDirectory; }
    const QString& legacyHistoryPath() const { return m_legacyHistoryPath; }

    // The paths of a reading's files. Pure; any thread.
    QString textPath(const QUuid& id) const;
    QString pdfPath(const QUuid& id) const;
    QString layoutPath(const QUuid& id) const;
    // documents/<ID>.<fileExtension>, or documents/<ID> for an item without a paged document or
    // with an empty extension.
    QUrl documentURL(const LibraryItem& item) const;

    // Runs `work` on the queue after everything submitted before it; the awaiting coroutine gets its
    // value or its exception.
    template <typename Work> auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
    {
        return runConcurrently(std::move(work), &m_queue);
    }

    // Queues a save of `index` and returns at once; a failure goes to `onError` on the queue's thread.
    void scheduleSave(LibraryIndex index, std::function<void(std::exception_ptr)> onError);
    // Saves on the queue after all earlier work and blocks the caller until it is done: the one wait
    // on the disk the GUI thread makes, when the application quits. Throws what `saveIndex` throws.
    void saveIndexAndWait(const LibraryIndex& index);

    // --- On the queue only ---

    // Reads index.json. An unreadable one is moved to index.unreadable-<stamp>.json and
    // LibraryIndexUnreadable is thrown; one with undecodable items is copied to
    // index.with-unreadable-items-<stamp>.json first. Without index.json the legacy history is
    // migrated, and without either the index is empty. Once an index was read whole, the files of
    // readings nothing can bring back are removed: those a run killed between writing them and saving
    // the index left, or whose removal failed. A file stays while a set-aside index names it (or one
    // cannot be looked through), and unless it is older than both the index read and this storage.
    LibraryIndex loadIndex();
    // Replaces index.json atomically. While an index that was not loaded still lies there, it is
    // first moved aside; when that fails nothing is written and LibraryNotSaved is thrown.
    void saveIndex(const LibraryIndex& index);

    // texts/<ID>.txt as UTF-8, replaced atomically.
    void writeText(const QString& text, const QUuid& id);
    // Strict UTF-8; an initial byte-order mark stays in the text as U+FEFF, so offsets stay right. A
    // file that is not a regular one, or holds more than a reading may, fails (FileError) at once.
    QString readText(const QUuid& id);
    // Copies the PDF to pdfs/<ID>.pdf (never over an existing file), then writes its layout.
    void storePDF(const PDFLayout& layout, const QUrl& sourceURL, const QUuid& id);
    // The same with the layout already written out (`PDFLayout::toJson`).
    void storePDF(const QByteArray& layoutJson, const QUrl& sourceURL, const QUuid& id);
    // The two halves of storePDF, for an import that copies while it reads the file.
    void copyPDF(const QUrl& sourceURL, const QUuid& id);
    void writeLayout(const QByteArray& layoutJson, const QUuid& id);
    // Deletes pdfs/<ID>.pdf and pdfs/<ID>.layout.json, those present.
    void removePDF(const QUuid& id);
    // The bytes of pdfs/<ID>.layout.json.
    QByteArray readLayout(const QUuid& id);
    // Fails when the destination exists.
    void copyFile(const QUrl& from, const QUrl& to);
    // Deletes texts/<ID>.txt, pdfs/<ID>.pdf, pdfs/<ID>.layout.json and `documentURL`, those present,
    // in that order; the first failure ends it.
    void removeFiles(const QUuid& id, const QUrl& documentURL);

private:
    void removeUnindexedFiles(const LibraryIndex& index, const struct timespec& indexWritten);
    // The ids the set-aside indexes name; none when one of them cannot be read.
    std::optional<QSet<QString>> readingsNamedAside() const;

    LibraryIndex migrateLegacyHistory();
    // Moves index.json to index.unreadable-<stamp>.json, or under a numbered name when that is taken.
    QString moveIndexAside();
    void keepUnreadableItems(const QByteArray& bytes, const QJsonArray& entries);

    QString m_rootDirectory;
    QString m_indexPath;
    QString m_textsDirectory;
    QString m_pdfsDirectory;
    QString m_documentsDirectory;
    QString m_legacyHistoryPath;
    std::function<QDateTime()> m_now;
    struct timespec m_createdAt { };

    // Queue state.
    // index.json holds readings that were not loaded (its move aside or the legacy file's deletion
    // failed): no save may replace it until it is kept elsewhere.
    bool m_indexOnHold = false;
    // Undecodable entries that no copy holds; written back with every save.
    QJsonArray m_keptEntries;

    // Last, so that it drains before the state its work touches goes.
    QThreadPool m_queue;
};

} // namespace lectoria
