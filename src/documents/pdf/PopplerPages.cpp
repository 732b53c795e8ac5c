#include "documents/pdf/PopplerPages.h"

#include "documents/pdf/PDFPageTextBuilder.h"

#include <QFile>

#include <Annot.h>
#include <ErrorCodes.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Link.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

namespace lectoria::PopplerPages {

namespace {

void quietErrors(ErrorCategory, Goffset, const char*) { }

// Images cost by their pixels: one unit of work for this many.
constexpr qint64 pixelsPerWorkUnit = 65'536;

// More characters than this for one glyph are no ligature of letters.
constexpr int maxGlyphCharacters = 8;

// A glyph whose characters include a right-to-left letter and no left-to-right one.
bool readsRightToLeft(const Unicode* u, int uLen)
{
    bool rightToLeft = false;
    for (int i = 0; i < uLen; ++i) {
        switch (u_charDirection(static_cast<UChar32>(u[i]))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            rightToLeft = true;
            break;
        case U_LEFT_TO_RIGHT:
        case U_EUROPEAN_NUMBER:
        case U_ARABIC_NUMBER:
            return false;
        default:
            break;
        }
    }
    return rightToLeft;
}

// An output device that counts its work on a page and, once the page must stop, takes no more:
// forms are no longer entered (poppler hands them to drawForm, which does nothing), text, paint and
// images are dropped, and what is left of the content runs through at once. Poppler asks its abort
// callback only every eleven operators of one content stream, never inside forms smaller than
// that, so the device is what stops forms that draw forms.
template <typename Device> class BoundedOutput final : public Device {
public:
    template <typename... Arguments>
    explicit BoundedOutput(PDFPageWork& work, Arguments&&... arguments)
        : Device(std::forward<Arguments>(arguments)...)
        , m_work(work)
    {
    }

    bool useDrawForm() override { return m_work.shouldStop(); }

    void saveState(GfxState* state) override
    {
        m_work.spend();
        Device::saveState(state);
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
        CharCode code, int nBytes, const Unicode* u, int uLen) override
    {
        if (m_work.spend())
            return;
        if constexpr (std::is_same_v<Device, TextOutputDev>) {
            // The engine spreads a glyph's characters over its width from the left, in the order its
            // map gives them: the reading order. Drawn right to left, they are given in drawn order,
            // so that reading the line's run backwards puts them back.
            if (uLen > 1 && uLen <= maxGlyphCharacters && readsRightToLeft(u, uLen)) {
                std::array<Unicode, maxGlyphCharacters> drawn {};
                std::reverse_copy(u, u + uLen, drawn.begin());
                Device::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, drawn.data(), uLen);
                return;
            }
        }
        Device::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    }

    bool beginType3Char(
        GfxState* state, double x, double y, double dx, double dy, CharCode code, const Unicode* u, int uLen) override
    {
        // True: the glyph counts as drawn, and its procedure is not run.
        return m_work.spend() || Device::beginType3Char(state, x, y, dx, dy, code, u, uLen);
    }

    void stroke(GfxState* state) override
    {
        if (!m_work.spend())
            Device::stroke(state);
    }
    void fill(GfxState* state) override
    {
        if (!m_work.spend())
            Device::fill(state);
    }
    void eoFill(GfxState* state) override
    {
        if (!m_work.spend())
            Device::eoFill(state);
    }

    // Once stopped, an image is skipped as the base device skips it: an inline image's data is read past.
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
        bool inlineImg) override
    {
        if (spendOnImage(width, height))
            OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
        else
            Device::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
        bool interpolate, const int* maskColors, bool inlineImg) override
    {
        if (spendOnImage(width, height))
            OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
        else
            Device::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    }
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
        bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
        bool maskInterpolate) override
    {
        if (!spendOnImage(width, height))
            Device::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                maskHeight, maskInvert, maskInterpolate);
    }
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
        GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth, int maskHeight,
        GfxImageColorMap* maskColorMap, bool maskInterpolate) override
    {
        if (!spendOnImage(width, height))
            Device::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                maskHeight, maskColorMap, maskInterpolate);
    }

private:
    bool spendOnImage(int width, int height)
    {
        return m_work.spend(1 + qint64(std::max(width, 0)) * std::max(height, 0) / pixelsPerWorkUnit);
    }

    PDFPageWork& m_work;
};

Page* readablePage(PDFDoc& document, int number)
{
    if (number < 1 || number > document.getNumPages())
        return nullptr;
    Page* page = document.getPage(number);
    return page && page->isOk() ? page : nullptr;
}

} // namespace

struct Settings::Holder {
    GlobalParamsIniter initer { quietErrors };
};

Settings::Settings()
    : m_holder(std::make_unique<Holder>())
{
}

Settings::~Settings() = default;

namespace {

std::unique_ptr<PDFDoc> opened(std::unique_ptr<PDFDoc> document, bool& locked)
{
    locked = false;
    if (!document->isOk()) {
        if (document->getErrorCode() != errEncrypted)
            return nullptr;
        locked = true;
    }
    return document;
}

} // namespace

std::unique_ptr<PDFDoc> open(const QString& path, bool& locked)
{
    return opened(std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).toStdString())), locked);
}

std::unique_ptr<PDFDoc> open(const char* data, qint64 size, bool& locked)
{
    // The document owns the stream, the stream only points into the bytes.
    return opened(std::make_unique<PDFDoc>(new MemStream(data, 0, size, Object(objNull))), locked);
}

QSizeF pageSize(PDFDoc& document, int number)
{
    Page* page = readablePage(document, number);
    if (!page)
        return {};
    const int rotation = page->getRotate();
    const bool turned = rotation == 90 || rotation == 270;
    return turned ? QSizeF(page->getCropHeight(), page->getCropWidth())
                  : QSizeF(page->getCropWidth(), page->getCropHeight());
}

std::optional<PDFPageText> pageText(PDFDoc& document, int number, bool withUnitBounds, PDFPageWork& work)
{
    if (!readablePage(document, number))
        return std::nullopt;
    // Unrotated, at 72 dpi, the media box cropped by nothing. The document is used by one thread, so
    // the page needs no copy of the cross-reference table.
    BoundedOutput<TextOutputDev> output(work, nullptr, false, 0, false, false);
    document.displayPageSlice(&output, number, 72, 72, 0, false, false, false, -1, -1, -1, -1,
        PDFPageWork::abortCallback, &work, nullptr, nullptr, false);
    if (work.isExceeded())
        return std::nullopt;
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
        if (withUnitBounds) {
            const int characters = std::min<int>(int(placed.text.toUcs4().size()), word->getLength());
            placed.characterBounds.reserve(static_cast<size_t>(characters));
            for (int c = 0; c < characters; ++c) {
                word->getCharBBox(c, &xMin, &yMin, &xMax, &yMax);
                placed.characterBounds.emplace_back(xMin, yMin, xMax - xMin, yMax - yMin);
            }
        }
        words.push_back(std::move(placed));
    }
    return PDFPageTextBuilder::build(words, pageSize(document, number).height());
}

std::unique_ptr<SplashBitmap> render(PDFDoc& document, int number, double dpi, PDFPageWork& work)
{
    if (!readablePage(document, number) || !(dpi > 0))
        return nullptr;
    SplashColor paper;
    paper[0] = paper[1] = paper[2] = 255;
    paper[3] = 0;
    BoundedOutput<SplashOutputDev> output(work, splashModeXBGR8, 4, false, paper);
    output.setFontAntialias(true);
    output.setVectorAntialias(true);
    output.setFreeTypeHinting(false, false);
    output.startDoc(&document);
    document.displayPageSlice(&output, number, dpi, dpi, 0, false, true, false, -1, -1, -1, -1,
        PDFPageWork::abortCallback, &work, nullptr, nullptr, false);
    std::unique_ptr<SplashBitmap> bitmap(output.takeBitmap());
    if (work.shouldStop() || !bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
        return nullptr;
    return bitmap;
}

std::vector<QRectF> linkAreas(PDFDoc& document, int number)
{
    std::vector<QRectF> areas;
    Page* page = readablePage(document, number);
    if (!page)
        return areas;
    const std::unique_ptr<Links> links = page->getLinks();
    if (!links)
        return areas;
    const double height = pageSize(document, number).height();
    // As the page is shown: its crop box at 72 dpi, turned, y growing downward from its top.
    GfxState shown(72, 72, page->getCropBox(), page->getRotate(), true);
    for (const AnnotLink* link : links->getLinks()) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        link->getRect(&x1, &y1, &x2, &y2);
        double left = 0, top = 0, right = 0, bottom = 0;
        shown.transform(x1, y1, &left, &top);
        shown.transform(x2, y2, &right, &bottom);
        const QRectF area = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
        if (area.isEmpty())
            continue;
        areas.emplace_back(area.x(), height - area.bottom(), area.width(), area.height());
    }
    return areas;
}

} // namespace lectoria::PopplerPages
