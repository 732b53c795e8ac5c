#pragma once

#include "documents/pdf/PDFEngineDocument.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QImage; // from Qt Gui: only the code that draws includes it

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

    // What a view needs besides the text: the page's size in points (empty when the page cannot be
    // read), the page drawn at `dpi` on white (null on failure or when `shouldAbort` says so during
    // drawing), and the areas of its links in y-up page points (as the page text's boxes).
    QSizeF pageSize(qint64 index) const;
    std::vector<QSizeF> pageSizes() const;
    QImage render(qint64 index, double dpi, const std::function<bool()>& shouldAbort = {}) const;
    std::vector<QRectF> linkAreas(qint64 index) const;

private:
    PopplerPDFDocument(std::unique_ptr<Poppler::Document> document, bool withUnitBounds);

    std::unique_ptr<Poppler::Document> m_document;
    bool m_withUnitBounds;
};

} // namespace lectoria
