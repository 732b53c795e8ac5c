#pragma once

#include "documents/pdf/PDFEngineDocument.h"
#include "documents/pdf/PDFWorkBudget.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QImage; // from Qt Gui: only the code that draws includes it
class PDFDoc;

namespace lectoria {

namespace PopplerPages {
class Settings;
}

// A PDF opened with poppler for the views. Each page is drawn, for its text or its picture, within
// the bounds of a page's work (PDFWorkLimits): a page beyond them has no text and no picture. Not
// thread-safe: open one per thread.
class PopplerPDFDocument : public PDFEngineDocument {
public:
    // Null when the file cannot be opened as a PDF. With `withUnitBounds` the page words carry a box
    // per UTF-16 unit (for views); the layout needs only lines.
    static std::unique_ptr<PopplerPDFDocument> open(
        const QString& path, bool withUnitBounds = false, const PDFWorkLimits& limits = PDFWorkLimits::standard());
    ~PopplerPDFDocument() override;
    PopplerPDFDocument(const PopplerPDFDocument&) = delete;
    PopplerPDFDocument& operator=(const PopplerPDFDocument&) = delete;

    qint64 pageCount() const override; // 0 while locked
    bool isLocked() const override;
    std::optional<PDFPageText> pageText(qint64 index) const override;

    QSizeF pageSize(qint64 index) const override;

    // What a view needs besides the text: every page's size, the page drawn at `dpi` on white (null
    // on failure, beyond the bounds, or when `shouldAbort` says so during drawing; `undrawable` tells
    // the first two from the last), and the areas of its links in y-up page points (as the page
    // text's boxes).
    std::vector<QSizeF> pageSizes() const;
    QImage render(
        qint64 index, double dpi, const std::function<bool()>& shouldAbort = {}, bool* undrawable = nullptr) const;
    std::vector<QRectF> linkAreas(qint64 index) const;

private:
    PopplerPDFDocument(std::unique_ptr<PopplerPages::Settings> settings, std::unique_ptr<PDFDoc> document, bool locked,
        bool withUnitBounds, const PDFWorkLimits& limits);

    std::unique_ptr<PopplerPages::Settings> m_settings; // held while the document lives
    std::unique_ptr<PDFDoc> m_document;
    bool m_locked;
    bool m_withUnitBounds;
    PDFWorkLimits m_limits;
};

} // namespace lectoria
