#include "documents/epub/EPUBLoader.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/FolderLock.h"
#include "base/LockedTemporaryFolder.h"
#include "base/Unicode.h"
#include "base/async/Concurrent.h"
#include "capturetypes/CaptureError.h"
#include "documents/AttributedTextBuilder.h"
#include "documents/DocumentArchive.h"
#include "documents/MarkupNesting.h"
#include "documents/TextDocumentConversion.h"
#include "documents/epub/EPUBChapterDocument.h"
#include "documents/epub/EPUBPackage.h"
#include "documents/text/DocumentCaptureError.h"
#include "documents/xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria {

namespace {

constexpr double maximumImageWidth = 468;
constexpr double maximumImageHeight = 648;

// What a failure to write the book's files is told as: the disk's being full, or an unreadable book.
std::exception_ptr unreadableUnlessOutOfSpace(const FileError& error)
{
    if (error.code() == FileError::writeOutOfSpace)
        return std::make_exception_ptr(error);
    return std::make_exception_ptr(DocumentCaptureError::unreadableDocument());
}

// The file to render for a chapter: the file itself when it is well-formed XML without entity
// declarations, else a ".html" copy beside it (none when the copy cannot be made).
std::optional<QString> chapterFileToRender(const QString& chapter)
{
    try {
        if (XMLDocument::isWellFormed(readWholeFile(chapter)))
            return chapter;
    } catch (const AppError&) {
    }
    const QString copy = chapter + QStringLiteral(".html");
    if (!QFile::copy(chapter, copy))
        return std::nullopt;
    return copy;
}

// What the chapters rendered so far brought to the importer, and the drawing elements left.
struct BookWork {
    qint64 elements = 0;
    qint64 attributes = 0;
    qint64 tableCells = 0;
    qint64 drawingElementsLeft = 0;
};

// The chapter's text. Its elements, attributes and table cells count against the book's: more than
// the limits allow is refused (tooLarge) before the importer sees them.
AttributedText renderChapter(const QString& file, const QString& root, const EPUBLimits& limits, BookWork& book)
{
    QByteArray bytes;
    try {
        bytes = readWholeFile(file);
    } catch (const AppError&) {
        return {};
    }
    // Far more tags than the chapter may have elements: refused before the markup is read through.
    if (XMLDocument::elementCountBound(bytes) > 2 * limits.maximumChapterElements)
        throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::tooLarge);
    qsizetype elements = 0;
    qint64 tableCells = 0;
    qint64 attributes = 0;
    const QString markup = boundedMarkup(EPUBChapterDocument::decodedHTML(bytes), &elements, &tableCells, &attributes);
    bytes.clear();
    book.elements += elements;
    book.attributes += attributes;
    book.tableCells += tableCells;
    if (elements > limits.maximumChapterElements || book.elements > limits.maximumBookElements
        || book.attributes > limits.maximumBookAttributes || book.tableCells > limits.maximumTableCells)
        throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::tooLarge);
    EPUBChapterDocument document(file, root);
    document.setDrawingBudget(&book.drawingElementsLeft);
    document.setHtml(markup);
    return attributedTextFromTextDocument(document);
}

} // namespace

void appendChapterBreak(AttributedTextBuilder& book)
{
    TextAttributes attributes = book.attributesAt(book.length() - 1);
    attributes.link.reset();
    attributes.attachment.reset();
    if (!book.string().endsWith(u'\n'))
        book.append(u"\n", attributes);
    book.append(u"\f", attributes);
}

void collectInternalLink(const std::optional<QUrl>& link, TextRange range, QList<TextRange>& ranges)
{
    if (!link)
        return;
    if (link->isValid() && !link->scheme().isEmpty()) {
        const QString scheme = link->scheme().toLower();
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
            return;
    }
    ranges.append(range);
}

std::optional<TextAttributes::Attachment> scaleAttachmentImage(const TextAttributes::Attachment& attachment)
{
    const double width = attachment.size.width();
    const double height = attachment.size.height();
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    const double scale = std::min(maximumImageWidth / width, maximumImageHeight / height);
    if (!(scale < 1))
        return std::nullopt;
    TextAttributes::Attachment scaled = attachment;
    scaled.size = QSizeF(std::floor(width * scale), std::floor(height * scale));
    return scaled;
}

void removeStaleBookFolders()
{
    FolderLock::removeUnheld(QLatin1String(epubFolderPrefix));
}

EPUBBook readEPUB(const QString& path, const EPUBLimits& limits)
{
    // What loads of an earlier run left behind when it ended without removing them.
    static std::once_flag tidied;
    std::call_once(tidied, removeStaleBookFolders);
    // Removed when the load ends, whichever way it ends; locked while the load runs, so that
    // removeStaleBookFolders in any process leaves it alone. A crash releases the lock.
    const LockedTemporaryFolder folder(
        QLatin1String(epubFolderPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!folder.isValid())
        std::rethrow_exception(unreadableUnlessOutOfSpace(
            FileError::fromErrno(folder.error(), FileError::Access::write, QDir::tempPath())));
    const QString root = folder.path();
    EPUBPackage package;
    try {
        DocumentArchive::Budget budget = DocumentArchive::Budget::standard();
        budget.maxMarkupEntryBytes = limits.maximumPartBytes;
        DocumentArchive::extractAll(path, root, budget);
        package = readEPUBPackage(root);
    } catch (const FileError& error) {
        // A full disk is told as such; whatever else went wrong inside the package, the user sees one reason.
        std::rethrow_exception(unreadableUnlessOutOfSpace(error));
    } catch (...) {
        throw DocumentCaptureError::unreadableDocument();
    }
    if (package.isEncrypted)
        throw DocumentCaptureError::unreadableDocument();

    AttributedTextBuilder book;
    BookWork work;
    work.drawingElementsLeft = limits.maximumDrawingElements;
    try {
        // The chapters' markup together, before any is rendered; a chapter whose name is not that of a
        // markup file was not bounded while unpacking.
        qint64 markupBytes = 0;
        for (const QString& chapter : std::as_const(package.spine)) {
            const qint64 bytes = QFileInfo(chapter).size();
            markupBytes += bytes;
            if (bytes > limits.maximumPartBytes || markupBytes > limits.maximumMarkupBytes)
                throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::tooLarge);
        }
        for (const QString& chapter : std::as_const(package.spine)) {
            const std::optional<QString> file = chapterFileToRender(chapter);
            if (!file)
                continue;
            const AttributedText text = renderChapter(*file, root, limits, work);
            if (text.isEmpty())
                continue;
            if (book.length() + text.length() > limits.maximumTextLength)
                throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::tooLarge);
            if (!book.isEmpty())
                appendChapterBreak(book);
            book.append(text);
        }
    } catch (const DocumentArchive::Refusal&) {
        throw DocumentCaptureError::unreadableDocument();
    }

    const TextRange whole { 0, book.length() };
    QList<TextRange> unlinked;
    book.text().enumerateAttribute(
        whole, [](const TextAttributes& a) { return a.link; },
        [&](const std::optional<QUrl>& link, TextRange range) { collectInternalLink(link, range, unlinked); });
    for (const TextRange& range : std::as_const(unlinked))
        book.modifyAttributes(range, [](TextAttributes& a) { a.link.reset(); });

    QList<std::pair<TextRange, TextAttributes::Attachment>> scaled;
    book.text().enumerateAttribute(
        whole, [](const TextAttributes& a) { return a.attachment; },
        [&](const std::optional<TextAttributes::Attachment>& attachment, TextRange range) {
            if (attachment)
                if (auto smaller = scaleAttachmentImage(*attachment))
                    scaled.append({ range, *smaller });
        });
    // No structured binding here: clang 14 (the fuzz build) cannot capture one in a lambda.
    for (const auto& change : std::as_const(scaled))
        book.modifyAttributes(change.first, [&change](TextAttributes& a) { a.attachment = change.second; });

    if (unicode::isWhiteSpaceOnly(book.string()))
        throw CaptureError(CaptureError::Case::emptyText);
    return EPUBBook { std::move(book).build(), package.title };
}

QCoro::Task<EPUBBook> loadEPUB(QString path)
{
    auto read = [path]() { return readEPUB(path); };
    QCoro::Task<EPUBBook> reading = runConcurrently(std::move(read));
    EPUBBook book = co_await std::move(reading);
    co_return book;
}

} // namespace lectoria
