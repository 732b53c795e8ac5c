#include "documents/pdf/PopplerPages.h"

#include "base/AppError.h"
#include "base/RegularFile.h"
#include "documents/pdf/PDFPageTextBuilder.h"
#include "documents/pdf/PopplerContentCosts.h"

#include <Annot.h>
#include <ErrorCodes.h>
#include <Gfx.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Link.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <goo/gfile.h>
#include <splash/SplashBitmap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace lectoria::PopplerPages {

namespace {

void quietErrors(ErrorCategory, Goffset, const char*) { }

// Pixels painted, decoded or composed for one unit of work.
constexpr double pixelsPerWorkUnit = 256;
// A pixel of a pattern's cells copied through poppler's scaler costs as much as this many painted.
constexpr double scaledPixelWork = 16;
// The work of entering content that draws other content (a form, a pattern cell drawn on its own, a
// transparency group, a glyph procedure): poppler reads its resources and sets up its state again.
constexpr qint64 entryWork = 64;
// Text output sorts the characters of a line among each other; characters stacked on one line cost
// more with every one already there.
constexpr qint64 crowdingPerWorkUnit = 256;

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

template <typename Shading> double functionsCost(const Shading* shading)
{
    double cost = 0;
    for (int i = 0; i < shading->getNFuncs(); ++i)
        cost += PopplerContentCosts::functionCost(shading->getFunc(i));
    return std::max(cost, 1.0);
}

struct DeviceBox {
    double xMin = 0, yMin = 0, xMax = -1, yMax = -1;

    void add(double x, double y)
    {
        if (xMax < xMin) {
            xMin = xMax = x;
            yMin = yMax = y;
            return;
        }
        xMin = std::min(xMin, x);
        xMax = std::max(xMax, x);
        yMin = std::min(yMin, y);
        yMax = std::max(yMax, y);
    }
    // The pixels of the box within the clip, grown by `margin` on every side.
    double pixelsWithinClip(const GfxState* state, double margin = 0) const
    {
        if (xMax < xMin)
            return 0;
        double cxMin = 0, cyMin = 0, cxMax = 0, cyMax = 0;
        state->getClipBBox(&cxMin, &cyMin, &cxMax, &cyMax);
        const double width = std::min(xMax + margin, cxMax) - std::max(xMin - margin, cxMin);
        const double height = std::min(yMax + margin, cyMax) - std::max(yMin - margin, cyMin);
        return width > 0 && height > 0 ? (width + 1) * (height + 1) : 0;
    }
};

// The pixels of the clip: what a shading or a pattern fills at most.
double clipPixels(const GfxState* state)
{
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    state->getClipBBox(&xMin, &yMin, &xMax, &yMax);
    return xMax > xMin && yMax > yMin ? (xMax - xMin + 1) * (yMax - yMin + 1) : 0;
}

double pathPixels(const GfxState* state, double margin)
{
    DeviceBox box;
    const GfxPath* path = state->getPath();
    for (int i = 0; path && i < path->getNumSubpaths(); ++i) {
        const GfxSubpath* subpath = path->getSubpath(i);
        for (int j = 0; j < subpath->getNumPoints(); ++j) {
            double x = 0, y = 0;
            state->transform(subpath->getX(j), subpath->getY(j), &x, &y);
            box.add(x, y);
        }
    }
    return box.pixelsWithinClip(state, margin);
}

// An output device that counts its work on a page and, once the page must stop, takes no more:
// forms, pattern cells, shadings and glyph procedures are no longer entered, text, paint and images
// are dropped, and what is left of the content runs through at once. Poppler asks its abort callback
// only every eleven operators of one content stream, never inside forms smaller than that, and runs a
// pattern's cells without asking the device or the callback, so the device is what stops content that
// draws content. Only the drawing device pays for pixels: text output decodes none.
template <typename Device> class BoundedOutput final : public Device {
public:
    template <typename... Arguments>
    explicit BoundedOutput(PDFPageWork& work, Arguments&&... arguments)
        : Device(std::forward<Arguments>(arguments)...)
        , m_work(work)
    {
    }

    static constexpr bool paints = std::is_same_v<Device, SplashOutputDev>;

    // True draws the form through drawForm, which does nothing.
    bool useDrawForm() override { return m_work.spend(entryWork); }

    void saveState(GfxState* state) override
    {
        m_work.spend();
        Device::saveState(state);
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
        CharCode code, int nBytes, const Unicode* u, int uLen) override
    {
        if constexpr (paints) {
            const double size = state->getTransformedFontSize();
            if (m_work.spendMeasured(1 + size * size / pixelsPerWorkUnit))
                return;
        } else {
            if (m_work.spend(1 + crowding(state, x, y) / crowdingPerWorkUnit))
                return;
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
        if (m_work.spend())
            return true;
        if (Device::beginType3Char(state, x, y, dx, dy, code, u, uLen))
            return true;
        if (m_work.spend(entryWork)) {
            // The device began the glyph: it ends it, with nothing drawn.
            Device::endType3Char(state);
            return true;
        }
        return false;
    }

    void stroke(GfxState* state) override
    {
        if (!spendOnPath(state, state->transformWidth(state->getLineWidth()) / 2 + 1))
            Device::stroke(state);
    }
    void fill(GfxState* state) override
    {
        if (!spendOnPath(state, 1))
            Device::fill(state);
    }
    void eoFill(GfxState* state) override
    {
        if (!spendOnPath(state, 1))
            Device::eoFill(state);
    }

    // Every pattern fill comes here first, also for a device that draws no pattern of its own: the
    // cells poppler would draw one by one are paid for before the first is drawn.
    bool useTilingPatternFill() override { return true; }
    bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog, GfxTilingPattern* pattern, const double* matrix,
        int x0, int y0, int x1, int y1, double xStep, double yStep) override
    {
        const double cells = std::max(0.0, double(x1) - x0) * std::max(0.0, double(y1) - y0);
        if constexpr (paints) {
            if (PopplerContentCosts::drawsOnlyItself(pattern)) {
                // One cell drawn, then copied over every cell, pixel by pixel through a scaler: the
                // picture of them all is made whole, however little of it the clip shows.
                const double* ctm = state->getCTM();
                const std::array<double, 4> box = PopplerContentCosts::cellBox(pattern);
                const double cellPixels = std::abs((matrix[0] * matrix[3] - matrix[1] * matrix[2])
                    * (ctm[0] * ctm[3] - ctm[1] * ctm[2]) * (box[2] - box[0]) * (box[3] - box[1]));
                if (m_work.spendMeasured(
                        entryWork + cells + cells * (cellPixels + 1) * scaledPixelWork / pixelsPerWorkUnit))
                    return true;
                if (Device::tilingPatternFill(state, gfx, catalog, pattern, matrix, x0, y0, x1, y1, xStep, yStep))
                    return true;
            }
        }
        // Poppler draws each cell as a form.
        return m_work.spendMeasured(cells * entryWork);
    }

    // Every shading comes here too: a drawing device pays for the pixels it fills and the function it
    // evaluates for them, text output draws none.
    bool useShadedFills(int) override { return true; }
    bool functionShadedFill(GfxState* state, GfxFunctionShading* shading) override
    {
        if (!paints || m_work.spendMeasured(1 + clipPixels(state) * functionsCost(shading) / pixelsPerWorkUnit))
            return true;
        return Device::useShadedFills(shading->getType()) && Device::functionShadedFill(state, shading);
    }
    bool axialShadedFill(GfxState* state, GfxAxialShading* shading, double tMin, double tMax) override
    {
        if (!paints || spendOnUnivariate(state, functionsCost(shading)))
            return true;
        return Device::useShadedFills(shading->getType()) && Device::axialShadedFill(state, shading, tMin, tMax);
    }
    bool radialShadedFill(GfxState* state, GfxRadialShading* shading, double sMin, double sMax) override
    {
        if (!paints || spendOnUnivariate(state, functionsCost(shading)))
            return true;
        return Device::useShadedFills(shading->getType()) && Device::radialShadedFill(state, shading, sMin, sMax);
    }
    bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) override
    {
        // The mesh's functions are not to be seen from here: each is taken as a short one.
        if (!paints || m_work.spendMeasured(1 + shading->getNTriangles() + clipPixels(state) * 4 / pixelsPerWorkUnit))
            return true;
        return Device::useShadedFills(shading->getType()) && Device::gouraudTriangleShadedFill(state, shading);
    }
    bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading) override
    {
        // Poppler divides each patch into up to 4,096 fills, which count as they are painted.
        if (!paints || m_work.spendMeasured(1 + double(shading->getNPatches()) * entryWork))
            return true;
        return Device::useShadedFills(shading->getType()) && Device::patchMeshShadedFill(state, shading);
    }

    // A group is drawn into a picture of its own and then laid onto the page. Begun and ended in
    // pairs, so a group is begun even once the page stops; its content is dropped then.
    void beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* blendingColorSpace, bool isolated,
        bool knockout, bool forSoftMask) override
    {
        if constexpr (paints) {
            DeviceBox box;
            for (const auto& [x, y] :
                { std::pair { bbox[0], bbox[1] }, { bbox[2], bbox[1] }, { bbox[0], bbox[3] }, { bbox[2], bbox[3] } }) {
                double deviceX = 0, deviceY = 0;
                state->transform(x, y, &deviceX, &deviceY);
                box.add(deviceX, deviceY);
            }
            m_work.spendMeasured(entryWork + 2 * box.pixelsWithinClip(state) / pixelsPerWorkUnit);
        } else {
            m_work.spend(entryWork);
        }
        Device::beginTransparencyGroup(state, bbox, blendingColorSpace, isolated, knockout, forSoftMask);
    }
    void setSoftMask(
        GfxState* state, const double* bbox, bool alpha, Function* transferFunc, GfxColor* backdropColor) override
    {
        // A mask as large as the page, whatever the group's size.
        if constexpr (paints)
            m_work.spendMeasured(pagePixels(state) / pixelsPerWorkUnit);
        Device::setSoftMask(state, bbox, alpha, transferFunc, backdropColor);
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
    void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
        bool inlineImg, double* baseMatrix) override
    {
        // Paired with unsetSoftMaskFromImageMask: counted, but always begun.
        spendOnImage(width, height);
        Device::setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg, baseMatrix);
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
        if (!spendOnImage(width, height) && !spendOnImage(maskWidth, maskHeight))
            Device::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                maskHeight, maskInvert, maskInterpolate);
    }
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
        GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth, int maskHeight,
        GfxImageColorMap* maskColorMap, bool maskInterpolate) override
    {
        if (!spendOnImage(width, height) && !spendOnImage(maskWidth, maskHeight))
            Device::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                maskHeight, maskColorMap, maskInterpolate);
    }

private:
    // An image costs the pixels it decodes, which the drawing device reads whatever its size on the page.
    bool spendOnImage(int width, int height)
    {
        if constexpr (paints)
            return m_work.spendMeasured(1 + double(std::max(width, 0)) * std::max(height, 0) / pixelsPerWorkUnit);
        return m_work.spend();
    }

    bool spendOnPath(GfxState* state, double margin)
    {
        if constexpr (paints)
            return m_work.spendMeasured(1 + pathPixels(state, margin) / pixelsPerWorkUnit);
        return m_work.spend();
    }

    bool spendOnUnivariate(GfxState* state, double functions)
    {
        // The colours along the axis are worked out once, then each pixel looks its own up.
        const double pixels = clipPixels(state);
        return m_work.spendMeasured(1 + (pixels + std::sqrt(pixels) * functions) / pixelsPerWorkUnit);
    }

    static double pagePixels(const GfxState* state)
    {
        return std::abs(state->getPageWidth() * state->getPageHeight()); // in pixels already
    }

    // How many characters the page has on the line and in the column of this one already, in bands of
    // four points; far off the page, the outermost bands take them all.
    qint64 crowding(const GfxState* state, double x, double y)
    {
        if (m_onLine.empty()) {
            m_onLine.assign(crowdingBands, 0);
            m_inColumn.assign(crowdingBands, 0);
        }
        double deviceX = 0, deviceY = 0;
        state->transform(x, y, &deviceX, &deviceY);
        const auto band = [](double value) {
            const double clamped = std::isfinite(value) ? std::clamp(value / 4, -1024.0, crowdingBands - 1025.0) : 0.0;
            return static_cast<size_t>(std::lround(clamped) + 1024);
        };
        return m_onLine[band(deviceY)]++ + m_inColumn[band(deviceX)]++;
    }

    static constexpr qint64 crowdingBands = 9216; // some 36,000 points, the largest page and more

    PDFPageWork& m_work;
    std::vector<qint64> m_onLine;
    std::vector<qint64> m_inColumn;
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

// A file stream that owns its file, so that the document, which owns the stream, closes the file.
struct OwnedFile {
    std::unique_ptr<GooFile> ownedFile;
};

class OwningFileStream : private OwnedFile, public FileStream {
public:
    explicit OwningFileStream(std::unique_ptr<GooFile> owned)
        : OwnedFile { std::move(owned) }
        , FileStream(ownedFile.get(), 0, false, ownedFile->size(), Object(objNull))
    {
    }
};

} // namespace

std::unique_ptr<PDFDoc> open(const QString& path, bool& locked)
{
    locked = false;
    // Read from the very file looked at, and only a regular one: poppler would wait on a FIFO for ever
    // and read a device without end.
    std::unique_ptr<GooFile> file;
    try {
        file = GooFile::open(RegularFile(path, std::numeric_limits<qint64>::max()).release());
    } catch (const AppError&) {
        return nullptr;
    }
    return opened(std::make_unique<PDFDoc>(new OwningFileStream(std::move(file))), locked);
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
