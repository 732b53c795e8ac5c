/*
 * Loads a document by its file suffix: EPUB text is awaited and assembled into pages' source here,
 * while every other path goes to the Word loader through runConcurrently.
 */
#include "documents/PagedDocument.h"

#include "base/async/Concurrent.h"

#include "documents/epub/EPUBLoader.h"
#include "documents/word/WordDocumentLoader.h"

#include <QFileInfo>

namespace lectoria {

QCoro::Task<PagedDocument> PagedDocument::load(QString path)
{
    // Only the last suffix counts, in either case: "A.EPUB" matches, "a.epub.docx" does not.
    if (QFileInfo(path).suffix().toLower() == u"epub") {
        QCoro::Task<EPUBBook> reading = loadEPUB(path);
        EPUBBook book = co_await std::move(reading);
        PagedDocument document;
        // Breaks are marked first, since the shared text is const afterwards.
        document.text = std::make_shared<const AttributedText>(markReadingBreaks(book.text));
        document.pageSetup = PageSetup();
        document.title = book.title;
        co_return document;
    }
    // Work and task are named: g++ 12 destroys temporaries of a co_await expression twice.
    auto loadWord = [path]() { return WordDocumentLoader::load(path); };
    QCoro::Task<PagedDocument> loading = runConcurrently(std::move(loadWord));
    PagedDocument document = co_await std::move(loading);
    co_return document;
}

} // namespace lectoria
