/*
 * Answers a chapter's requests for pictures and style sheets. loadResource sorts each URL by its
 * scheme into loadData or loadFile; both pass their bytes to resourceFromBytes, and a valid result
 * is stored in the document. An invalid QVariant stands for "nothing loaded" at every step.
 */
#include "documents/epub/EPUBChapterDocument.h"

#include "documents/epub/EPUBPackage.h"
#include "documents/text/DocumentText.h"
#include "documents/xml/XMLDocument.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace lectoria {

namespace {

// Chapter resources beyond this size are not loaded.
constexpr qint64 maximumResourceBytes = 64LL * 1024 * 1024;

} // namespace

QVariant EPUBChapterDocument::imageFrom(QByteArray bytes) const
{
    // The buffer works on `bytes` itself, not on a copy, so `bytes` must stay unchanged for as
    // long as the reader is in use.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    qint64 drawingElements = 0;
    if (m_drawingElements) {
        const QByteArray format = reader.format();
        if (format == "svgz")
            return {};
        if (format == "svg") {
            // Counted before drawing but charged only after a successful read. With 1000 elements
            // left, a drawing of 400 leaves 600; one of 700 is then left out and the 600 remain.
            drawingElements = XMLDocument::elementCountBound(bytes);
            if (drawingElements > *m_drawingElements)
                return {};
        }
    }
    // Asked before read(), so that an oversized picture is refused without being decoded. 8192 ×
    // 8192 is exactly the limit and passes, 8193 × 8192 does not. The cast keeps the product from
    // overflowing int.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()
        || static_cast<qint64>(size.width()) * size.height() > EPUBChapterDocument::maximumImagePixels)
        return {};
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (m_drawingElements)
        *m_drawingElements -= drawingElements;
    return image;
}

QVariant EPUBChapterDocument::resourceFromBytes(int type, QByteArray bytes) const
{
    if (type == QTextDocument::ImageResource)
        return imageFrom(std::move(bytes));
    if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource)
        return EPUBChapterDocument::decodedHTML(bytes);
    return {};
}

QString EPUBChapterDocument::decodedHTML(const QByteArray& bytes)
{
    // XHTML chapters often name their encoding only in the XML declaration.
    return decodeHTML(bytes);
}

EPUBChapterDocument::EPUBChapterDocument(const QString& chapterPath, const QString& bookRoot, QObject* parent)
    : QTextDocument(parent)
    , m_chapterPath(chapterPath)
    , m_bookRoot(bookRoot)
{
    // QTextDocument resolves relative names against this, so they normally reach loadResource as
    // file: URLs.
    setBaseUrl(QUrl::fromLocalFile(chapterPath));
}

QVariant EPUBChapterDocument::loadResource(int type, const QUrl& name)
{
    // Never the base class: it would read any local file and fall back to the application's resources.
    QVariant resource;
    if (name.scheme().compare(u"data", Qt::CaseInsensitive) == 0) {
        resource = loadData(type, name);
    } else if (name.isRelative() && name.scheme().isEmpty()) {
        // Kept encoded because resolveBookPath decodes: a second decoding would turn "a%2520b"
        // into "a b" instead of "a%20b".
        const QString value = name.toString(QUrl::FullyEncoded);
        if (const auto path = resolveBookPath(value, QFileInfo(m_chapterPath).path(), m_bookRoot))
            resource = loadFile(type, *path);
    } else if (name.isLocalFile() && name.host().isEmpty()) {
        const QString value = name.path(QUrl::FullyEncoded);
        if (const auto path = resolveBookPath(value, QFileInfo(m_chapterPath).path(), m_bookRoot))
            resource = loadFile(type, *path);
    }
    // Kept for the layout and the conversion, which ask again: each is read, decoded and counted once.
    if (resource.isValid())
        addResource(type, name, resource);
    return resource;
}

QVariant EPUBChapterDocument::loadData(int type, const QUrl& url) const
{
    // data:[<media type>][;base64],<data>
    const QString body = url.toString(QUrl::FullyEncoded).mid(5);
    const qsizetype comma = body.indexOf(u',');
    if (comma < 0)
        return {};
    const QString header = body.left(comma);
    const QByteArray payload = body.mid(comma + 1).toLatin1();
    QByteArray bytes;
    if (header.endsWith(u";base64", Qt::CaseInsensitive)) {
        // Percent escapes go first, since the base64 characters +, / and = may themselves be
        // escaped, as in "%2B".
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(payload));
        if (!decoded)
            return {};
        bytes = *decoded;
    } else {
        bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (bytes.size() > maximumResourceBytes)
        return {};
    return resourceFromBytes(type, bytes);
}

QVariant EPUBChapterDocument::loadFile(int type, const QString& path) const
{
    QFile file(path);
    const QFileInfo info(file);
    // isFile follows links, so a link to a regular file is turned away only by isSymLink. The size
    // is checked before anything is read into memory.
    if (!info.isFile() || info.isSymLink() || info.size() > maximumResourceBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return resourceFromBytes(type, file.readAll());
}

} // namespace lectoria
