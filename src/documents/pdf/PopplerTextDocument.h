#pragma once

#include "documents/pdf/PDFEngineDocument.h"
#include "documents/pdf/PDFWorkBudget.h"

#include <QString>

#include <memory>

class PDFDoc;

namespace lectoria {

class FileContents;

namespace PopplerPages {
class Settings;
}

// A PDF opened with poppler's own text extraction, for the import: the words of a page come straight
// from poppler's text output, without the copy of the cross-reference table that the Qt interface
// makes for every page. Every page is drawn within the bounds of one work budget, which the import's
// documents share. Gives the same page text as PopplerPDFDocument. Not thread-safe: open one per thread.
class PopplerTextDocument : public PDFEngineDocument {
public:
    // Null when the file cannot be opened as a PDF; a document that needs a password opens locked.
    // Without a budget the document has one of its own with the standard limits.
    static std::unique_ptr<PopplerTextDocument> open(
        const QString& path, std::shared_ptr<PDFWorkBudget> budget = nullptr);
    // The same from the file's bytes, which the document holds (the documents of one copy share it).
    static std::unique_ptr<PopplerTextDocument> open(
        std::shared_ptr<const FileContents> contents, std::shared_ptr<PDFWorkBudget> budget = nullptr);
    ~PopplerTextDocument() override;
    PopplerTextDocument(const PopplerTextDocument&) = delete;
    PopplerTextDocument& operator=(const PopplerTextDocument&) = delete;

    qint64 pageCount() const override; // 0 while locked
    bool isLocked() const override;
    // None as well once the page, or the document of the budget, went beyond its bounds.
    std::optional<PDFPageText> pageText(qint64 index) const override;
    QSizeF pageSize(qint64 index) const override;

    const std::shared_ptr<PDFWorkBudget>& budget() const { return m_budget; }

private:
    PopplerTextDocument(std::unique_ptr<PopplerPages::Settings> settings, std::shared_ptr<const FileContents> contents,
        std::unique_ptr<PDFDoc> document, bool locked, std::shared_ptr<PDFWorkBudget> budget);
    static std::unique_ptr<PopplerTextDocument> made(std::unique_ptr<PopplerPages::Settings> settings,
        std::shared_ptr<const FileContents> contents, std::unique_ptr<PDFDoc> document, bool locked,
        std::shared_ptr<PDFWorkBudget> budget);

    std::unique_ptr<PopplerPages::Settings> m_settings; // held while the document lives
    std::shared_ptr<const FileContents> m_contents; // what the document reads, when opened from memory
    std::unique_ptr<PDFDoc> m_document;
    bool m_locked;
    std::shared_ptr<PDFWorkBudget> m_budget;
};

} // namespace lectoria
