#include "documents/loading/DocumentLoader.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/PathExtension.h"
#include "base/async/Concurrent.h"
#include "capturetypes/CaptureError.h"
#include "capturetypes/TextTooLongError.h"
#include "documents/epub/EPUBLoader.h"
#include "documents/text/DocumentCaptureError.h"
#include "documents/text/DocumentText.h"
#include "documents/text/PlainTextDecoding.h"
#include "documents/word/WordDocumentLoader.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace lectoria::DocumentLoader {

namespace {

// The file's content type: from its contents and name when it can be read, else derived from
// its extension; none when neither gives one.
std::optional<QMimeType> contentTypeOf(const QString& path)
{
    QMimeDatabase database;
    const QFileInfo info(path);
    if (info.isFile() && info.isReadable()) {
        const QMimeType type = database.mimeTypeForFile(info);
        if (type.isValid())
            return type;
    }
    if (pathExtension(info.fileName()).isEmpty())
        return std::nullopt;
    const QMimeType derived = database.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (!derived.isValid() || derived.isDefault())
        return std::nullopt;
    return derived;
}

bool conforms(const QMimeType& type, const QString& name)
{
    return type.name() == name || type.inherits(name);
}

// A plain-text file's bytes: no encoding takes more than four bytes to a UTF-16 unit, so a larger file
// holds more text than a reading may, and is refused before it is read.
QByteArray readPlainTextFile(const QString& path)
{
    try {
        return readWholeFile(path, 4 * TextTooLongError::maximumLength + 4);
    } catch (const FileError& error) {
        if (error.code() == FileError::readTooLarge)
            throw TextTooLongError();
        throw;
    }
}

QString readAnyText(const QString& path)
{
    const std::optional<QMimeType> type = contentTypeOf(path);
    if (type && conforms(*type, QStringLiteral("application/rtf")))
        return readRTFText(path);
    if (type && conforms(*type, QStringLiteral("text/html")))
        return readHTMLText(path);
    if (!type || conforms(*type, QStringLiteral("text/plain"))) {
        const QByteArray bytes = readPlainTextFile(path);
        if (looksBinary(QByteArrayView(bytes)))
            throw CaptureError(CaptureError::Case::emptyText);
        const std::optional<QString> text = decodePlainText(bytes);
        // NULs stand only in binary data, and in UTF-16, which decodes.
        if (text ? looksBinary(*text) : bytes.contains('\0'))
            throw CaptureError(CaptureError::Case::emptyText);
        if (!text)
            throw DocumentCaptureError::unsupportedTextEncoding();
        return *text;
    }
    const QString extension = pathExtension(QFileInfo(path).fileName()).toLower();
    throw DocumentCaptureError::unsupportedFileType(extension.isEmpty() ? QStringLiteral("unknown") : extension);
}

} // namespace

Kind kindOf(const QString& path)
{
    const QString extension = pathExtension(QFileInfo(path).fileName()).toLower();
    if (extension == u"pdf")
        return Kind::pdf;
    if (PagedDocument::pagedExtensions().contains(extension))
        return Kind::paged;
    return Kind::text;
}

QString readText(const QString& path)
{
    QString text = readAnyText(path);
    if (text.size() > TextTooLongError::maximumLength)
        throw TextTooLongError();
    return text;
}

QCoro::Task<PagedDocument> loadPaged(QString path)
{
    // The whole load, reading marks included, runs on the pool.
    auto load = [path]() {
        if (QFileInfo(path).suffix().toLower() != u"epub")
            return WordDocumentLoader::load(path);
        const EPUBBook book = readEPUB(path);
        return PagedDocument { std::make_shared<const AttributedText>(markReadingBreaks(book.text)), PageSetup(),
            book.title };
    };
    QCoro::Task<PagedDocument> loading = runConcurrently(std::move(load));
    PagedDocument document = co_await std::move(loading);
    co_return document;
}

} // namespace lectoria::DocumentLoader
