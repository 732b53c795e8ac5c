#pragma once

#include "documents/pdf/PDFEngineDocument.h"

#include <QString>

#include <memory>

class PDFDoc;

namespace lectoria {

// A PDF opened with poppler's own text extraction, for the import: the words of a page come straight
// from poppler's text output, without the copy of the cross-reference table that the Qt interface
// makes for every page. Gives the same page text as PopplerPDFDocument. Not thread-safe: open one
// per thread.
class PopplerTextDocument : public PDFEngineDocument {
public:
    // Null when the file cannot be opened as a PDF; a document that needs a password opens locked.
    static std::unique_ptr<PopplerTextDocument> open(const QString& path);
    ~PopplerTextDocument() override;
    PopplerTextDocument(const PopplerTextDocument&) = delete;
    PopplerTextDocument& operator=(const PopplerTextDocument&) = delete;

    qint64 pageCount() const override; // 0 while locked
    bool isLocked() const override;
    std::optional<PDFPageText> pageText(qint64 index) const override;

private:
    struct Parameters;
    PopplerTextDocument(std::unique_ptr<Parameters> parameters, std::unique_ptr<PDFDoc> document, bool locked);

    std::unique_ptr<Parameters> m_parameters; // poppler's global settings, held while the document lives
    std::unique_ptr<PDFDoc> m_document;
    bool m_locked;
};

} // namespace lectoria
