/*
 * Draws or extracts one small picture from a PDF, an EPUB, an office package, a plain text file or
 * a laid-out word-processing document. The package readers find an image entry and pass its bytes
 * to the shared decoder, while the text and document readers paint a white page through a painter
 * scaled to paper units. The entry points that take a path first reject an empty target size, and
 * the failures they check for or catch come back as no image. They share no mutable state of their
 * own.
 */
#include "documents/thumbnails/ThumbnailSources.h"

#include "base/AppError.h"
#include "base/RegularFile.h"
#include "documents/DocumentArchive.h"
#include "documents/TextParagraphs.h"
#include "documents/ZipArchive.h"
#include "documents/layout/LaidOutPages.h"
#include "documents/pdf/PopplerPDFDocument.h"
#include "documents/word/WordDocumentLoader.h"
#include "documents/word/WordPackage.h"
#include "documents/xml/XMLDocument.h"
#include "documents/xml/XMLError.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>
#include <QUrl>

#include <cmath>
#include <limits>

namespace lectoria::ThumbnailSources {

namespace {

// A text thumbnail is a letter page, 8.5 × 11 inches, laid out in points and then scaled down.
constexpr qreal kPageWidth = 612;
constexpr qreal kPageHeight = 792;
// Leaves a text area of 504 by 684 points on the 612 by 792 page.
constexpr qreal kPageMargin = 54;
constexpr int kTextPointSize = 12;
// Enough text for a page; the rest of a long file is never read.
constexpr qint64 kTextBytes = 16 * 1024;
// Enough of a document's text to fill its first page; the rest is not laid out.
constexpr qsizetype kFirstPageCharacters = 12 * 1024;

// The sources call this before any scaling, so the later ratios and image sizes start from a width
// and height of at least 1.
bool usable(QSize pixels)
{
    return pixels.width() > 0 && pixels.height() > 0;
}

// One package opened for reading a few entries, every read counted against one budget.
class GuardedPackage {
public:
    explicit GuardedPackage(const QString& path)
        : m_archive(ZipArchive::fromFile(path))
        , m_budget(DocumentArchive::Budget::standard())
    {
    }

    // The entry's bytes, or none when it is missing or not a regular file. A path the guard
    // refuses throws, as does a read beyond the budget.
    std::optional<QByteArray> read(const QString& path)
    {
        const std::optional<ZipArchive::Entry> entry = m_archive.entry(path);
        if (!entry || entry->type != ZipArchive::EntryType::file)
            return std::nullopt;
        // Called for its check alone, before any of the entry's bytes are read.
        DocumentArchive::validatedComponents(*entry);
        return DocumentArchive::readEntry(*entry, m_archive, m_budget);
    }

private:
    ZipArchive m_archive;
    DocumentArchive::Budget m_budget;
};

// `href` (relative, percent-encoded, maybe with a fragment) resolved against the folder of
// `basePath` inside the package; none when it leaves the package.
std::optional<QString> resolveInPackage(const QString& basePath, const QString& href)
{
    // The fragment is cut before decoding, so an encoded "%23" stays part of the file name. The
    // tests below come after decoding, so encoded slashes, colons and dots are judged like plain
    // ones.
    QString relative = QUrl::fromPercentEncoding(href.section(QLatin1Char('#'), 0, 0).toUtf8());
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1Char('\\'))
        || relative.contains(QLatin1Char(':')))
        return std::nullopt;
    const qsizetype slash = basePath.lastIndexOf(QLatin1Char('/'));
    // From "OEBPS/content.opf", the href "../img/cover.jpg" starts with [OEBPS], drops it at "..",
    // and ends as "img/cover.jpg". A base path without a slash starts with an empty list.
    QStringList components = slash < 0 ? QStringList() : basePath.left(slash).split(QLatin1Char('/'));
    for (const QString& component : relative.split(QLatin1Char('/'))) {
        if (component == QLatin1String("..")) {
            if (components.isEmpty())
                return std::nullopt;
            components.removeLast();
        } else if (!component.isEmpty() && component != QLatin1String(".")) {
            components.append(component);
        }
    }
    if (components.isEmpty())
        return std::nullopt;
    return components.join(QLatin1Char('/'));
}

// The package document's path from META-INF/container.xml.
std::optional<QString> epubPackagePath(GuardedPackage& package)
{
    const std::optional<QByteArray> container = package.read(QStringLiteral("META-INF/container.xml"));
    if (!container)
        return std::nullopt;
    const XMLDocument document = XMLDocument::parse(*container);
    std::optional<QString> fallback;
    // The first rootfile with the package media type wins at once; otherwise the first one with a
    // non-empty path serves. Matching on local-name() makes the namespace prefix irrelevant.
    for (const XMLNode& rootfile : document.select(QStringLiteral("//*[local-name()='rootfile']"))) {
        const std::optional<QString> path = rootfile.attribute(u"full-path");
        if (!path || path->isEmpty())
            continue;
        if (rootfile.attribute(u"media-type") == QStringLiteral("application/oebps-package+xml"))
            return path;
        if (!fallback)
            fallback = path;
    }
    return fallback;
}

// The href of the cover image in a package document.
std::optional<QString> epubCoverHref(const XMLDocument& opf)
{
    const std::vector<XMLNode> items
        = opf.select(QStringLiteral("//*[local-name()='manifest']/*[local-name()='item']"));
    for (const XMLNode& item : items) {
        // The attribute is a space-separated list, so "svg cover-image" must match as well;
        // comparing the whole string would miss it.
        const QStringList properties
            = item.attribute(u"properties").value_or(QString()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (properties.contains(QStringLiteral("cover-image")))
            return item.attribute(u"href");
    }
    // The older EPUB 2 convention: a meta element named "cover" holds the id of the manifest item,
    // not its path.
    for (const XMLNode& meta : opf.select(QStringLiteral("//*[local-name()='metadata']/*[local-name()='meta']"))) {
        if (meta.attribute(u"name") != QStringLiteral("cover"))
            continue;
        const std::optional<QString> id = meta.attribute(u"content");
        for (const XMLNode& item : items) {
            // Without the test of id, a meta lacking "content" would match the first item lacking
            // an "id", since two empty optionals compare equal.
            if (id && item.attribute(u"id") == id)
                return item.attribute(u"href");
        }
    }
    return std::nullopt;
}

} // namespace

// Shrinks an image to the box but never enlarges it: 800 by 1200 in a 200 by 200 box becomes 133
// by 200, while 50 by 50 is returned as it is.
QImage fitted(const QImage& image, QSize pixels)
{
    if (image.width() <= pixels.width() && image.height() <= pixels.height())
        return image;
    return image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> decodeFitted(const QByteArray& data, QSize pixels)
{
    if (!usable(pixels))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // Lets the decoder scale while reading, which spares a full-size image in memory where the
    // format supports it. A 10000 by 10 image in a 100 by 100 box would scale to 100 by 0, so each
    // side is kept at 1 or more.
    if (natural.isValid() && (natural.width() > pixels.width() || natural.height() > pixels.height())
        && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(natural.scaled(pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Still needed after a scaled read: the size set above applies before the orientation
    // transform. A 4000 by 3000 photo for a 200 by 100 box is read at 133 by 100, may turn into
    // 100 by 133, and is fitted again here. Formats without scaled reading are shrunk here too.
    return fitted(image, pixels);
}

std::optional<QImage> pdfFirstPage(const QString& path, QSize pixels)
{
    if (!usable(pixels))
        return std::nullopt;
    const std::unique_ptr<PopplerPDFDocument> document = PopplerPDFDocument::open(path);
    if (!document || document->isLocked() || document->pageCount() < 1)
        return std::nullopt;
    const QSizeF points = document->pageSize(0);
    // Written as a negation so that a NaN size is rejected as well.
    if (!(points.width() > 0 && points.height() > 0))
        return std::nullopt;
    // Pixels per point, taken from the tighter side; times 72 points per inch this gives the
    // resolution. A letter page in a 200 by 200 box gets 200 / 792, about 0.25, hence about 18
    // dpi. Rounding in the renderer may exceed the box by a pixel, which fitted() corrects.
    const qreal perPoint = std::min(pixels.width() / points.width(), pixels.height() / points.height());
    const QImage image = document->render(0, 72.0 * perPoint);
    if (image.isNull())
        return std::nullopt;
    return fitted(image, pixels);
}

std::optional<QImage> epubCover(const QString& path, QSize pixels)
{
    if (!usable(pixels))
        return std::nullopt;
    try {
        GuardedPackage package(path);
        const std::optional<QString> opfPath = epubPackagePath(package);
        if (!opfPath)
            return std::nullopt;
        const std::optional<QByteArray> opfData = package.read(*opfPath);
        if (!opfData)
            return std::nullopt;
        const std::optional<QString> href = epubCoverHref(XMLDocument::parse(*opfData));
        // The href is relative to the package document, not to the root of the archive. Each step
        // here runs only if the one before gave a value.
        const std::optional<QString> imagePath = href ? resolveInPackage(*opfPath, *href) : std::nullopt;
        const std::optional<QByteArray> image = imagePath ? package.read(*imagePath) : std::nullopt;
        return image ? decodeFitted(*image, pixels) : std::nullopt;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<QImage> officeEmbeddedThumbnail(const QString& path, QSize pixels)
{
    if (!usable(pixels))
        return std::nullopt;
    try {
        GuardedPackage package(path);
        // OpenDocument keeps its preview at this fixed path. Office Open XML names it in the root
        // relationships, which are tried next, so the file's extension is not needed here.
        std::optional<QByteArray> image = package.read(QStringLiteral("Thumbnails/thumbnail.png"));
        if (!image) {
            const std::optional<QByteArray> relationshipsData = package.read(QStringLiteral("_rels/.rels"));
            const auto relationships
                = relationshipsData ? WordPackage::parseRelationships(*relationshipsData) : std::nullopt;
            const std::optional<QString> target
                = relationships ? WordPackage::resolveTarget(u"thumbnail", QString(), *relationships) : std::nullopt;
            if (target)
                image = package.read(*target);
        }
        return image ? decodeFitted(*image, pixels) : std::nullopt;
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<QImage> textFirstPage(const QString& path, QSize pixels)
{
    if (!usable(pixels))
        return std::nullopt;
    QByteArray bytes(kTextBytes, Qt::Uninitialized);
    bool cut = false;
    try {
        // Only its first bytes are read, and only from a regular file: a FIFO is not waited on.
        RegularFile file(path, std::numeric_limits<qint64>::max());
        bytes.truncate(file.read(bytes.data(), bytes.size()));
        // Compared after the truncation, so it tells whether the file goes on beyond the bytes
        // really read.
        cut = file.size() > bytes.size();
    } catch (const AppError&) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(bytes);
    // A character cut by the byte limit shows as a replacement at the very end; drop it.
    if (cut && text.endsWith(QChar::ReplacementCharacter))
        text.chop(1);
    // The pairs must go first; replacing single carriage returns first would turn each CR LF into
    // two line breaks.
    text.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    const QSize page = QSizeF(kPageWidth, kPageHeight).scaled(QSizeF(pixels), Qt::KeepAspectRatio).toSize();
    if (page.isEmpty())
        return std::nullopt;
    QImage image(page, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here one painter unit is one point of the page. The two factors can differ slightly
    // because the image size was rounded to whole pixels: 155 by 200 for a 200 by 200 box.
    painter.scale(page.width() / kPageWidth, page.height() / kPageHeight);
    painter.setPen(QColor(17, 17, 17));

    QFont font;
    // A pixel size of 12 means 12 units of the scaled painter, thus 12 points on the page; a point
    // size would also depend on the image's resolution.
    font.setPixelSize(kTextPointSize);
    QTextOption option;
    // Breaks inside a word too long for the line, which would otherwise run past the right margin.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    const qreal lineWidth = kPageWidth - 2 * kPageMargin;
    const qreal bottom = kPageHeight - kPageMargin;
    // Measured from the top of the page, whereas line positions are relative to the drawing origin
    // at the margins; hence the subtraction below.
    qreal y = kPageMargin;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        bool full = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the height is read, as it is what lays the line out.
            line.setLineWidth(lineWidth);
            if (y + line.height() > bottom) {
                // Below the page, where it is not drawn.
                line.setPosition(QPointF(0, kPageHeight));
                full = true;
                break;
            }
            line.setPosition(QPointF(0, y - kPageMargin));
            y += line.height();
        }
        layout.endLayout();
        layout.draw(&painter, QPointF(kPageMargin, kPageMargin));
        if (full)
            break;
    }
    // Ended before the image is returned, since the painter would otherwise still be active on it
    // while the result is built.
    painter.end();
    return image;
}

std::optional<QImage> firstLaidOutPage(const QString& path, QSize pixels)
{
    if (!usable(pixels))
        return std::nullopt;
    PagedDocument document;
    try {
        document = WordDocumentLoader::load(path);
    } catch (...) {
        // Unreadable or empty: the placeholder stays.
        return std::nullopt;
    }
    if (!document.text)
        return std::nullopt;

    // Only the paragraphs that start within the first stretch of text are set.
    SharedAttributedText text = document.text;
    if (text->length() > kFirstPageCharacters) {
        // The full length doubles as "not found yet", so only the first paragraph ending at or
        // past the limit sets the cut. With ends at 12000, 12300 and 13000 and a limit of 12288,
        // the cut is 12300, and no paragraph is split.
        qsizetype end = text->length();
        forEachParagraph(QStringView(text->string()), [&](const TextParagraph& paragraph) {
            if (end == text->length() && paragraph.end >= kFirstPageCharacters)
                end = paragraph.end;
        });
        text = std::make_shared<const AttributedText>(text->substring(TextRange { 0, end }));
    }
    const LaidOutPages pages(text, document.pageSetup);
    const PageSetup& setup = pages.pageLayout().pageSetup();

    const QSizeF paper = setup.paperSize;
    const QSize size = paper.scaled(QSizeF(pixels), Qt::KeepAspectRatio).toSize();
    // Very long or narrow paper in a tiny box can round to a side of 0, which no image can be made
    // from.
    if (size.isEmpty())
        return std::nullopt;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(size.width() / paper.width(), size.height() / paper.height());
    // Follows the scaling, so the margins count in paper units. The origin is now the corner of
    // the text area, which is why the clip starts at minus the left margin to span the whole paper
    // width.
    painter.translate(setup.leftMargin, setup.topMargin);
    // The first page's text band: lines of the next page, drawn with their paragraph, fall outside.
    painter.setClipRect(QRectF(-setup.leftMargin, 0, paper.width(), pages.pageLayout().textBandHeight()));
    painter.setPen(QColor(17, 17, 17));
    for (qsizetype index = 0; index < static_cast<qsizetype>(pages.paragraphs().size()); ++index) {
        const LaidOutPages::Paragraph& paragraph = pages.paragraphs()[static_cast<size_t>(index)];
        if (paragraph.lineCount == 0)
            continue;
        // Paragraphs come in text order, so the first one starting on a later page ends the work.
        // One that starts on the first page is drawn whole, and the clip cuts off what belongs to
        // the next.
        if (pages.pageOfLine(paragraph.firstLine) > 0)
            break;
        if (const std::unique_ptr<QTextLayout> layout = pages.paragraphLayout(index))
            layout->draw(&painter, QPointF(0, 0));
    }
    painter.end();
    return image;
}

} // namespace lectoria::ThumbnailSources
