/*
 * Joins one open poppler document to the views, turning their zero-based page indexes into
 * poppler's one-based numbers. Opening sets up poppler's settings, then the document, and keeps
 * both together. Each page request checks its index against the page count and passes on to
 * PopplerPages; text and pictures also get a work budget of their own.
 */
#include "documents/pdf/PopplerPDFDocument.h"

#include "documents/pdf/PopplerPages.h"

#include <QImage>

#include <PDFDoc.h>
#include <splash/SplashBitmap.h>

namespace lectoria {

PopplerPDFDocument::PopplerPDFDocument(std::unique_ptr<PopplerPages::Settings> settings,
    std::unique_ptr<PDFDoc> document, bool locked, bool withUnitBounds, const PDFWorkLimits& limits)
    : m_settings(std::move(settings))
    , m_document(std::move(document))
    , m_locked(locked)
    , m_withUnitBounds(withUnitBounds)
    , m_limits(limits)
{
}

// Defined here because deleting the members needs complete types, which the header only declares.
PopplerPDFDocument::~PopplerPDFDocument()
{
    // The document goes before the settings it was read with.
    m_document.reset();
}

std::unique_ptr<PopplerPDFDocument> PopplerPDFDocument::open(
    const QString& path, bool withUnitBounds, const PDFWorkLimits& limits)
{
    // Made before the file is opened, as poppler's global parameters must exist by then.
    auto settings = std::make_unique<PopplerPages::Settings>();
    bool locked = false;
    std::unique_ptr<PDFDoc> document = PopplerPages::open(path, locked);
    if (!document)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<PopplerPDFDocument>(
        new PopplerPDFDocument(std::move(settings), std::move(document), locked, withUnitBounds, limits));
}

qint64 PopplerPDFDocument::pageCount() const
{
    // With a count of 0 every index check below fails, so a locked document's pages are never
    // asked for.
    return m_locked ? 0 : m_document->getNumPages();
}

bool PopplerPDFDocument::isLocked() const
{
    return m_locked;
}

std::optional<PDFPageText> PopplerPDFDocument::pageText(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    // A new budget for each call: a costly page leaves nothing spent for the next one.
    PDFPageWork work(nullptr, m_limits);
    return PopplerPages::pageText(*m_document, static_cast<int>(index) + 1, m_withUnitBounds, work);
}

QSizeF PopplerPDFDocument::pageSize(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return PopplerPages::pageSize(*m_document, static_cast<int>(index) + 1);
}

std::vector<QSizeF> PopplerPDFDocument::pageSizes() const
{
    std::vector<QSizeF> sizes;
    const qint64 count = pageCount();
    sizes.reserve(static_cast<size_t>(count));
    // A page that cannot be read still adds an invalid size, so entry i stays page i.
    for (qint64 i = 0; i < count; ++i)
        sizes.push_back(pageSize(i));
    return sizes;
}

QImage PopplerPDFDocument::render(
    qint64 index, double dpi, const std::function<bool()>& shouldAbort, bool* undrawable) const
{
    // Set first, so that the early return for a bad index reports it too.
    if (undrawable)
        *undrawable = true;
    if (index < 0 || index >= pageCount())
        return {};
    PDFPageWork work(nullptr, m_limits, shouldAbort);
    // The bitmap owns the pixels and dies with this call, so the image returned must be a deep
    // copy.
    const std::unique_ptr<SplashBitmap> bitmap
        = PopplerPages::render(*m_document, static_cast<int>(index) + 1, dpi, work);
    if (undrawable)
        *undrawable = !bitmap && !work.isAborted();
    if (!bitmap)
        return {};
    // Blue, green, red and a full alpha byte: the layout of a 32-bit RGB image on this machine.
    return QImage(
        bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize(), QImage::Format_RGB32)
        .copy();
}

std::vector<QRectF> PopplerPDFDocument::linkAreas(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return PopplerPages::linkAreas(*m_document, static_cast<int>(index) + 1);
}

} // namespace lectoria
