#pragma once

#include "documents/pdf/PDFEngineDocument.h"

#include <QString>

#include <memory>

namespace Poppler {
class Document;
}

namespace lectoria {

// A PDF opened with poppler. Not thread-safe: open one per thread.
class PopplerPDFDocument : public PDFEngineDocument {
public:
    // Null when the file cannot be opened as a PDF. With `withUnitBounds` the page words carry a box
    // per UTF-16 unit (for views); the layout needs only lines.
    static std::unique_ptr<PopplerPDFDocument> open(const QString& path, bool withUnitBounds = false);
    ~PopplerPDFDocument() override;

    qint64 pageCount() const override; // 0 while locked
    bool isLocked() const override;
    std::optional<PDFPageText> pageText(qint64 index) const override;

private:
    PopplerPDFDocument(std::unique_ptr<Poppler::Document> document, bool withUnitBounds);

    std::unique_ptr<Poppler::Document> m_document;
    bool m_withUnitBounds;
};

} // namespace lectoria
