// The imports of LibraryStore: captured text, PDFs and other documents becoming readings.

#include "library/LibraryStore.h"

#include "base/AppError.h"
#include "base/GraphemeBreaks.h"
#include "base/PathExtension.h"
#include "base/Unicode.h"
#include "base/WorkerThreads.h"
#include "base/async/Concurrent.h"
#include "capturetypes/CapturedTextNormalization.h"
#include "capturetypes/TextTooLongError.h"
#include "documents/language/HunspellSpellChecker.h"
#include "documents/language/LineEndHyphens.h"
#include "documents/language/TextCatLanguageRecognizer.h"
#include "documents/layout/LaidOutPages.h"
#include "documents/loading/DocumentLoader.h"
#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFImportError.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "documents/pdf/PDFRunningLineDetector.h"
#include "documents/text/DocumentCaptureError.h"
#include "library/LibraryStorage.h"
#include "library/PreparedReading.h"
#include "library/TextCaptureRequestFromFile.h"

#include <QFileInfo>
#include <QPointer>

namespace lectoria {

namespace {

// The language of captured text is recognised from this many characters at most.
constexpr qsizetype languageSampleCharacters = 20'000;

// Shows one document import in the store's list for as long as it lives, so that every way out of
// an import, failures included, takes the entry away.
class ImportInProgressGuard {
public:
    // The id is kept rather than a reference to the entry, which would not survive changes to the
    // list.
    ImportInProgressGuard(LibraryStore& store, const QUrl& fileURL)
        : m_store(&store)
        , m_id(store.beginImport(fileURL).id)
    {
    }
    // A suspended import can outlive the store; the pointer is then null and there is no list left
    // to take the entry from.
    ~ImportInProgressGuard()
    {
        if (m_store)
            m_store->finishImport(m_id);
    }
    // A copy would call finishImport a second time for the same id.
    ImportInProgressGuard(const ImportInProgressGuard&) = delete;
    ImportInProgressGuard& operator=(const ImportInProgressGuard&) = delete;

private:
    QPointer<LibraryStore> m_store;
    QUuid m_id;
};

// After an await: the store may have gone meanwhile, and then nothing may touch it.
void ensureAlive(const QPointer<LibraryStore>& store)
{
    if (!store)
        throw CancellationError();
}

// Fills what PDFs and paged documents have in common. The caller adds the pdf or pagedDocument
// details, and importPDF also replaces the id.
LibraryItem newDocumentItem(const QUrl& url, QString title, TextMeasurements measurements)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = std::move(title);
    item.source = TextCaptureRequest::Source::droppedFile;
    item.sourceURL = url;
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.measurements = measurements;
    return item;
}

QString fileTitle(const QUrl& url)
{
    return deletingPathExtension(url.fileName());
}

} // namespace

// Finds line-end hyphens, decides them, prepares the text, writes it and lists the reading, in
// that order. The list is changed last, so an exception from an earlier step leaves it as it was.
QCoro::Task<LibraryItem> LibraryStore::addCapture(TextCaptureRequest request)
{
    // Judged by its length alone, before any work on it, as on every road into the library.
    if (request.text.size() > TextTooLongError::maximumLength)
        throw TextTooLongError();
    const QPointer<LibraryStore> self(this);
    // Pasted or handed-over text may run to megabytes: it is looked through off the GUI thread.
    struct Hyphens {
        std::set<QString> candidates;
        std::optional<QString> language;
    };
    QCoro::Task<Hyphens> finding = runConcurrently([text = request.text] {
        Hyphens found { lineEndHyphenations(text), std::nullopt };
        // The language serves only to judge the candidates, so a text without any skips the
        // recognition. The sample ends at a grapheme boundary.
        if (!found.candidates.empty())
            found.language = TextCatLanguageRecognizer::shared().dominantLanguage(
                text.first(GraphemeBreaks::prefixLength(text, languageSampleCharacters)));
        return found;
    });
    Hyphens hyphens = co_await std::move(finding);
    ensureAlive(self);
    HyphenDecisions decisions;
    // Without candidates the decisions stay empty and the spell checker is not asked.
    if (!hyphens.candidates.empty()) {
        QCoro::Task<std::map<QString, bool>> resolving
            = resolveLineEndHyphens(std::move(hyphens.candidates), std::move(hyphens.language), spellChecker);
        decisions = co_await std::move(resolving);
        ensureAlive(self);
    }
    // Throws when the clean-up leaves no text. As this comes before writeText, no file is written
    // for such a capture.
    QCoro::Task<PreparedReading> preparing
        = runConcurrently([request, decisions] { return PreparedReading(request, decisions); });
    PreparedReading prepared = co_await std::move(preparing);
    ensureAlive(self);

    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = prepared.title;
    item.source = request.source;
    item.sourceURL = request.url;
    item.createdAt = request.createdAt;
    item.measurements = prepared.measurements;
    // Must be made before prepared.text is moved into the writing job below.
    item.textPreview = LibraryItem::makeTextPreview(prepared.text);
    item.sourceAppBundleID = request.sourceAppBundleID;

    LibraryStorage& files = storage();
    QCoro::Task<void> writing
        = files.run([&files, text = std::move(prepared.text), id = item.id] { files.writeText(text, id); });
    co_await std::move(writing);
    ensureAlive(self);
    // Listed only once its text file is written, so that a reading opened from the list finds its
    // text.
    insertNewItem(item);
    co_return item;
}

// Copying the file, writing the layout and building the reading text overlap. A failure is kept in
// an exception_ptr instead of leaving at once, so that the files can be removed before it is
// thrown on. The reading is listed only after everything has succeeded.
QCoro::Task<LibraryItem> LibraryStore::importPDF(QUrl url)
{
    const QPointer<LibraryStore> self(this);
    const ImportInProgressGuard entry(*this, url);
    const HunspellSpellChecker::ImportRunning running;
    LibraryStorage& files = storage();
    // Chosen before the item exists, because copyPDF, writeLayout and removePDF all need it.
    const QUuid id = QUuid::createUuid();

    // The file is copied into the library while it is read, and its layout written while the reading
    // text is built; an import that fails takes both away again.
    QCoro::Task<void> copying = files.run([&files, url, id] { files.copyPDF(url, id); });
    // Stays empty when the import fails before the layout's JSON is ready; there is then no layout
    // file to wait for.
    std::optional<QCoro::Task<void>> writing;
    // C++ allows no co_await inside a catch handler, so the exception is stored there and the
    // removal runs after the try blocks.
    std::exception_ptr failure;
    struct Reading {
        PDFReadingText text;
        TextMeasurements measurements;
        std::map<PDFPageEdge, QString> examples;
    };
    Reading reading;
    qint64 pageCount = 0;
    std::shared_ptr<const std::vector<QSizeF>> pageSizes;
    try {
        QCoro::Task<PDFImport::Result> analysing = PDFImport::run(url, spellChecker);
        PDFImport::Result result = co_await std::move(analysing);
        // The CancellationError thrown here is caught below like any other failure, so the copy is
        // still awaited before the coroutine ends.
        ensureAlive(self);
        pageCount = result.pageCount;
        pageSizes = std::make_shared<const std::vector<QSizeF>>(std::move(result.pageSizes));

        // Shared by the JSON job, the text job and the examples job. Each captures its own
        // reference, so the layout is not copied and lives as long as the last of them.
        auto layout = std::make_shared<const PDFLayout>(std::move(result.layout));
        QCoro::Task<QByteArray> writingOut = runConcurrently([layout] { return layout->toJson(); });
        // The reading text is built once here and handed to the player with the new reading, so that
        // nothing is read back from disk before it is shown.
        QCoro::Task<Reading> building = runConcurrently([layout] {
            // The running-line examples need only the layout: they are found beside the reading text.
            QFuture<std::map<PDFPageEdge, QString>> examples = QtConcurrent::run([layout] {
                WorkerThreads::prepareCurrent();
                return PDFRunningLineDetector::examples(layout->pages, layout->runningLines);
            });
            Reading built;
            // The empty set leaves headers and footers out, which matches the empty set given to
            // PDFDetails below.
            built.text = PDFReadingTextBuilder::build(*layout, {});
            if (unicode::isWhiteSpaceOnly(built.text.text)) {
                // The examples job is waited for before throwing, here and below, so that it does
                // not run on after this job has ended.
                examples.waitForFinished();
                throw PDFImportError(PDFImportError::Case::noText);
            }
            // A text of exactly maximumLength units still passes, as in addCapture.
            if (built.text.text.size() > TextTooLongError::maximumLength) {
                examples.waitForFinished();
                throw TextTooLongError();
            }
            built.measurements = TextMeasurements(built.text.text);
            // Blocks until the examples job is done, if it has not finished beside the text.
            built.examples = examples.result();
            return built;
        });
        // Drops the coroutine's own reference. The jobs keep theirs, so the layout is freed when
        // they finish and not at the end of the import.
        layout.reset();
        QByteArray json = co_await std::move(writingOut);
        ensureAlive(self);
        // Started but not awaited here, so the layout is written while the text is still being
        // built.
        writing = files.run([&files, json = std::move(json), id] { files.writeLayout(json, id); });
        reading = co_await std::move(building);
        ensureAlive(self);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both pieces of work are awaited, whatever happened, before their files are looked at.
    try {
        co_await std::move(copying);
        if (writing)
            co_await std::move(*writing);
    } catch (...) {
        // An earlier failure is kept, since the caller should learn what first went wrong.
        if (!failure)
            failure = std::current_exception();
    }
    if (failure) {
        // Without the store, files must not be touched; the exception then goes on without the
        // removal.
        if (self) {
            QCoro::Task<void> removing = files.run([&files, id] { files.removePDF(id); });
            co_await std::move(removing);
        }
        std::rethrow_exception(failure);
    }
    // The file jobs were awaited after the last check, so the store may have gone since.
    ensureAlive(self);

    LibraryItem item = newDocumentItem(url, fileTitle(url), reading.measurements);
    // Replaces the id made by newDocumentItem with the one the files were stored under; otherwise
    // pdfPath would name a file that was not written.
    item.id = id;
    item.pdf = LibraryItem::PDFDetails { pageCount, std::move(reading.examples), {} };
    insertNewItem(item);
    // Leaves the built text, its map and the measured page sizes for loadContent, which takes them
    // by this id instead of reading the layout again.
    setJustRead(item.id,
        ReadingContent { std::move(reading.text.text),
            ReadingContent::PDFSource { QUuid::createUuid(), QUrl::fromLocalFile(files.pdfPath(item.id)),
                std::move(reading.text.map), std::move(pageSizes) },
            std::nullopt });
    co_return item;
}

// Files that are not paged become captures through addCapture, with its length limit and hyphen
// handling. Paged ones are loaded, measured and copied, then listed. The guard covers both ways,
// so the entry in progress stays until the reading is added or the import fails.
QCoro::Task<LibraryItem> LibraryStore::importDocument(QUrl url)
{
    const QPointer<LibraryStore> self(this);
    const ImportInProgressGuard entry(*this, url);
    const QString path = url.toLocalFile();

    if (DocumentLoader::kindOf(path) != DocumentLoader::Kind::paged) {
        QCoro::Task<TextCaptureRequest> reading = runConcurrently([url] { return textCaptureRequestFromFile(url); });
        TextCaptureRequest request = co_await std::move(reading);
        ensureAlive(self);
        QCoro::Task<LibraryItem> adding = addCapture(std::move(request));
        LibraryItem item = co_await std::move(adding);
        co_return item;
    }

    QCoro::Task<PagedDocument> loading = DocumentLoader::loadPaged(path);
    PagedDocument document = co_await std::move(loading);
    ensureAlive(self);
    struct Measured {
        TextMeasurements measurements;
        qint64 pageCount = 0;
    };
    // The page count is known only once the document has been laid out, so that is done here, away
    // from the calling thread. The captured document shares its text by pointer.
    QCoro::Task<Measured> measuring = runConcurrently([document] {
        const LaidOutPages pages(document.text, document.pageSetup, PagedDocument::maximumPageCount);
        // A document with too many pages is refused here, before its file is copied or an entry is
        // made.
        if (pages.exceedsPages())
            throw DocumentCaptureError::unreadableDocument();
        return Measured { TextMeasurements(document.text->string()), pages.pageCount() };
    });
    const Measured measured = co_await std::move(measuring);
    ensureAlive(self);

    LibraryItem item = newDocumentItem(url, document.title.value_or(fileTitle(url)), measured.measurements);
    // Set before documentURL(item) is called below, since the destination is worked out from the
    // item.
    item.pagedDocument = LibraryItem::PagedDocumentDetails { pathExtension(url.fileName()), measured.pageCount };
    ReadingContent content { document.text->string(), std::nullopt,
        ReadingContent::PagesSource { QUuid::createUuid(), document.text, document.pageSetup } };

    LibraryStorage& files = storage();
    QCoro::Task<void> copying
        = files.run([&files, url, destination = files.documentURL(item)] { files.copyFile(url, destination); });
    co_await std::move(copying);
    ensureAlive(self);
    // Listed after the copy has succeeded, because loadContent opens the library's file and not
    // the one at url.
    insertNewItem(item);
    setJustRead(item.id, std::move(content));
    co_return item;
}

} // namespace lectoria
