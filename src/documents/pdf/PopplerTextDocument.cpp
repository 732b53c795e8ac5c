#include "documents/pdf/PopplerTextDocument.h"

#include "documents/pdf/PDFPageTextBuilder.h"

#include <QFile>
#include <poppler-qt6.h>

#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <vector>

namespace lectoria {

namespace {

// Poppler reports damaged files on stderr; the import reports them to the user instead. The Qt
// interface has its own report function, which the views' documents may install first.
void quietCoreErrors(ErrorCategory, Goffset, const char*) { }
void quietQtErrors(const QString&, const QVariant&) { }

} // namespace

// Poppler's global settings live while any document of the process, ours or the Qt interface's,
// holds them: the same counted holder serves both.
struct PopplerTextDocument::Parameters {
    GlobalParamsIniter initer { quietCoreErrors };
};

PopplerTextDocument::PopplerTextDocument(
    std::unique_ptr<Parameters> parameters, std::unique_ptr<PDFDoc> document, bool locked)
    : m_parameters(std::move(parameters))
    , m_document(std::move(document))
    , m_locked(locked)
{
}

PopplerTextDocument::~PopplerTextDocument()
{
    // The document goes before the settings it was read with.
    m_document.reset();
}

std::unique_ptr<PopplerTextDocument> PopplerTextDocument::open(const QString& path)
{
    static const bool quieted = [] {
        Poppler::setDebugErrorFunction(quietQtErrors, QVariant());
        return true;
    }();
    Q_UNUSED(quieted);
    auto parameters = std::make_unique<Parameters>();
    auto document = std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).toStdString()));
    bool locked = false;
    if (!document->isOk()) {
        if (document->getErrorCode() != errEncrypted)
            return nullptr;
        locked = true;
    }
    return std::unique_ptr<PopplerTextDocument>(
        new PopplerTextDocument(std::move(parameters), std::move(document), locked));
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
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    const int number = static_cast<int>(index) + 1;
    Page* page = m_document->getPage(number);
    if (!page || !page->isOk())
        return std::nullopt;
    // As the Qt interface reads a page's words: unrotated, at 72 dpi, the media box cropped by nothing.
    // This document is used by one thread, so the page needs no copy of the cross-reference table.
    TextOutputDev output(nullptr, false, 0, false, false);
    m_document->displayPageSlice(
        &output, number, 72, 72, 0, false, false, false, -1, -1, -1, -1, nullptr, nullptr, nullptr, nullptr, false);
    const std::unique_ptr<TextWordList> list = output.makeWordList();
    const int count = list ? list->getLength() : 0;
    std::vector<PDFPageTextBuilder::Word> words;
    words.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TextWord* word = list->get(i);
        PDFPageTextBuilder::Word placed;
        const std::unique_ptr<GooString> text(word->getText());
        placed.text = QString::fromUtf8(text->c_str());
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        word->getBBox(&xMin, &yMin, &xMax, &yMax);
        placed.bounds = QRectF(xMin, yMin, xMax - xMin, yMax - yMin);
        placed.hasSpaceAfter = word->hasSpaceAfter();
        // Poppler chains the words of one line; a word whose successor in the list is not its chained
        // next word ends its line.
        placed.endsLine = i + 1 == count || word->nextWord() != list->get(i + 1);
        words.push_back(std::move(placed));
    }
    // The page's height as the Qt interface gives it: the crop box, turned with the page.
    const int rotation = page->getRotate();
    const double height = rotation == 90 || rotation == 270 ? page->getCropWidth() : page->getCropHeight();
    return PDFPageTextBuilder::build(words, height);
}

} // namespace lectoria
