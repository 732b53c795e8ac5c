/*
 * Keeps one poppler document open for the import and answers page count, page text and page size
 * from it. Both open() functions create the settings, let PopplerPages open the document and pass
 * everything to made(), which rejects a failed open and supplies a budget if the caller gave none.
 * Page indexes are zero-based here, while PopplerPages counts pages from 1. A locked document
 * reports no pages, so the range checks turn away every request for one.
 */
#include "documents/pdf/PopplerTextDocument.h"

#include "base/FileContents.h"
#include "documents/pdf/PopplerPages.h"

#include <PDFDoc.h>

namespace lectoria {

PopplerTextDocument::PopplerTextDocument(std::unique_ptr<PopplerPages::Settings> settings,
    std::shared_ptr<const FileContents> contents, std::unique_ptr<PDFDoc> document, bool locked,
    std::shared_ptr<PDFWorkBudget> budget)
    : m_settings(std::move(settings))
    , m_contents(std::move(contents))
    , m_document(std::move(document))
    , m_locked(locked)
    , m_budget(std::move(budget))
{
}

PopplerTextDocument::~PopplerTextDocument()
{
    // The document goes before the settings it was read with and the bytes it read.
    m_document.reset();
}

std::unique_ptr<PopplerTextDocument> PopplerTextDocument::open(
    const QString& path, std::shared_ptr<PDFWorkBudget> budget)
{
    // The settings come first, because poppler consults its global settings while it opens a file.
    auto settings = std::make_unique<PopplerPages::Settings>();
    bool locked = false;
    std::unique_ptr<PDFDoc> document = PopplerPages::open(path, locked);
    return made(std::move(settings), {}, std::move(document), locked, std::move(budget));
}

std::unique_ptr<PopplerTextDocument> PopplerTextDocument::open(
    std::shared_ptr<const FileContents> contents, std::shared_ptr<PDFWorkBudget> budget)
{
    auto settings = std::make_unique<PopplerPages::Settings>();
    bool locked = false;
    std::unique_ptr<PDFDoc> document = PopplerPages::open(contents->data(), contents->size(), locked);
    // Moving the shared pointer leaves the FileContents where it is, so the bytes the document
    // reads stay valid.
    return made(std::move(settings), std::move(contents), std::move(document), locked, std::move(budget));
}

std::unique_ptr<PopplerTextDocument> PopplerTextDocument::made(std::unique_ptr<PopplerPages::Settings> settings,
    std::shared_ptr<const FileContents> contents, std::unique_ptr<PDFDoc> document, bool locked,
    std::shared_ptr<PDFWorkBudget> budget)
{
    if (!document)
        return nullptr;
    if (!budget)
        budget = std::make_shared<PDFWorkBudget>();
    return std::unique_ptr<PopplerTextDocument>(new PopplerTextDocument(
        std::move(settings), std::move(contents), std::move(document), locked, std::move(budget)));
}

qint64 PopplerTextDocument::pageCount() const
{
    return m_locked ? 0 : m_document->getNumPages();
}

bool PopplerTextDocument::isLocked() const
{
    return m_locked;
}

std::optional<PDFPageText> PopplerTextDocument::pageText(qint64 index) const
{
    // The cast below cannot overflow, because an index that passes is smaller than a page count
    // that is itself an int.
    if (index < 0 || index >= pageCount() || m_budget->isExceeded())
        return std::nullopt;
    // Each call gets fresh work for its page, while the budget behind it goes on counting across
    // pages and documents.
    PDFPageWork work(m_budget.get(), m_budget->limits());
    return PopplerPages::pageText(*m_document, static_cast<int>(index) + 1, false, work);
}

QSizeF PopplerTextDocument::pageSize(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return PopplerPages::pageSize(*m_document, static_cast<int>(index) + 1);
}

} // namespace lectoria
