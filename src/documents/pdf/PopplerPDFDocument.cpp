#include "documents/pdf/PopplerPDFDocument.h"

#include "documents/pdf/PDFPageTextBuilder.h"

#include <QImage>
#include <poppler-link.h>
#include <poppler-qt6.h>

namespace lectoria {

namespace {

// Poppler reports damaged files on stderr; the import reports them to the user instead.
void quietPopplerErrors(const QString&, const QVariant&) { }

} // namespace

PopplerPDFDocument::PopplerPDFDocument(std::unique_ptr<Poppler::Document> document, bool withUnitBounds)
    : m_document(std::move(document))
    , m_withUnitBounds(withUnitBounds)
{
}

PopplerPDFDocument::~PopplerPDFDocument() = default;

std::unique_ptr<PopplerPDFDocument> PopplerPDFDocument::open(const QString& path, bool withUnitBounds)
{
    static const bool quieted = [] {
        Poppler::setDebugErrorFunction(quietPopplerErrors, QVariant());
        return true;
    }();
    Q_UNUSED(quieted);
    auto document = Poppler::Document::load(path);
    if (!document)
        return nullptr;
    return std::unique_ptr<PopplerPDFDocument>(new PopplerPDFDocument(std::move(document), withUnitBounds));
}

qint64 PopplerPDFDocument::pageCount() const
{
    return m_document->numPages();
}

bool PopplerPDFDocument::isLocked() const
{
    return m_document->isLocked();
}

std::optional<PDFPageText> PopplerPDFDocument::pageText(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = m_document->page(static_cast<int>(index));
    if (!page)
        return std::nullopt;
    const auto boxes = page->textList();
    std::vector<PDFPageTextBuilder::Word> words;
    words.reserve(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Poppler::TextBox& box = *boxes[i];
        PDFPageTextBuilder::Word word;
        word.text = box.text();
        word.bounds = box.boundingBox();
        word.hasSpaceAfter = box.hasSpaceAfter();
        // Poppler chains the words of one line; a word whose successor in the list is not its chained
        // next word ends its line.
        word.endsLine = i + 1 == boxes.size() || box.nextWord() != boxes[i + 1].get();
        if (m_withUnitBounds) {
            const int characters = static_cast<int>(word.text.toUcs4().size());
            word.characterBounds.reserve(static_cast<size_t>(characters));
            for (int c = 0; c < characters; ++c)
                word.characterBounds.push_back(box.charBoundingBox(c));
        }
        words.push_back(std::move(word));
    }
    return PDFPageTextBuilder::build(words, page->pageSizeF().height());
}

QSizeF PopplerPDFDocument::pageSize(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(static_cast<int>(index));
    return page ? page->pageSizeF() : QSizeF();
}

std::vector<QSizeF> PopplerPDFDocument::pageSizes() const
{
    std::vector<QSizeF> sizes;
    const qint64 count = pageCount();
    sizes.reserve(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        sizes.push_back(pageSize(i));
    return sizes;
}

namespace {

bool abortRequested(const QVariant& closure)
{
    const auto* shouldAbort = reinterpret_cast<const std::function<bool()>*>(closure.value<quintptr>());
    return shouldAbort && *shouldAbort && (*shouldAbort)();
}

} // namespace

QImage PopplerPDFDocument::render(qint64 index, double dpi, const std::function<bool()>& shouldAbort) const
{
    if (index < 0 || index >= pageCount() || !(dpi > 0))
        return {};
    const std::unique_ptr<Poppler::Page> page = m_document->page(static_cast<int>(index));
    if (!page)
        return {};
    m_document->setRenderHint(Poppler::Document::Antialiasing, true);
    m_document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    m_document->setPaperColor(Qt::white);
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
        abortRequested, QVariant::fromValue(reinterpret_cast<quintptr>(&shouldAbort)));
    if (shouldAbort && shouldAbort())
        return {};
    return image;
}

std::vector<QRectF> PopplerPDFDocument::linkAreas(qint64 index) const
{
    std::vector<QRectF> areas;
    if (index < 0 || index >= pageCount())
        return areas;
    const std::unique_ptr<Poppler::Page> page = m_document->page(static_cast<int>(index));
    if (!page)
        return areas;
    const QSizeF size = page->pageSizeF();
    for (const auto& link : page->links()) {
        // Link areas are fractions of the page from its top left corner.
        const QRectF area = link->linkArea().normalized();
        if (area.isEmpty())
            continue;
        areas.emplace_back(area.x() * size.width(), (1 - area.bottom()) * size.height(), area.width() * size.width(),
            area.height() * size.height());
    }
    return areas;
}

} // namespace lectoria
