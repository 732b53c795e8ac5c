#include "documents/word/WordDocumentLoader.h"

#include "base/AtomicFile.h"
#include "base/Unicode.h"
#include "capturetypes/CaptureError.h"
#include "documents/DocumentArchive.h"
#include "documents/text/DocumentCaptureError.h"
#include "documents/text/DocumentText.h"
#include "documents/text/RTFReader.h"
#include "documents/word/LibreOfficeConverter.h"
#include "documents/word/StyledWordDocument.h"
#include "documents/word/WordDocumentImporter.h"
#include "documents/word/WordDocumentType.h"
#include "documents/word/WordPackage.h"
#include "documents/word/WordPartXML.h"

#include <algorithm>
#include <chrono>

namespace lectoria {

namespace {

struct Imported {
    AttributedText text;
    QVariantMap attributes;
};

// Every markup part counts against the limits, and so does every part an Office package reaches
// through its relationships that a parser would read as markup, whatever its name and however it
// begins: its main document may be called document.bin and start with white space or a byte-order
// mark. An OpenDocument text counts the table cells of its own parts only.
void scan(const QByteArray& bytes, const WordDocumentLoader::Limits& limits, bool openDocument)
{
    DocumentArchive::Budget budget = DocumentArchive::Budget::standard();
    budget.maxMarkupEntryBytes = limits.maximumPartBytes;
    budget.maxElements = limits.maximumElements;
    budget.maxAttributes = limits.maximumAttributes;
    budget.maxTableCells = limits.maximumTableCells;
    budget.tableCellsOnlyAtRoot = openDocument;
    try {
        budget = DocumentArchive::scanPackage(bytes, budget);
        if (openDocument)
            return;
        std::optional<ZipArchive> archive;
        try {
            archive.emplace(ZipArchive::fromData(bytes));
        } catch (const AppError&) {
            return; // no archive: the readers decide
        }
        for (const QString& path : WordPackage::reachedParts(*archive)) {
            const std::optional<ZipArchive::Entry> entry = archive->entry(path);
            if (entry && entry->type == ZipArchive::EntryType::file && !DocumentArchive::isMarkupPart(path)
                && DocumentArchive::beginsAsMarkup(
                    *entry, *archive, std::min(budget.maxMarkupEntryBytes, budget.maxEntryBytes)))
                DocumentArchive::scanMarkupPart(*entry, *archive, budget);
        }
    } catch (const AppError&) {
        throw DocumentCaptureError::unreadableDocument();
    }
}

// The docx road: the style pass with our importer, or our importer on the file as written when
// the pass cannot be used.
std::optional<Imported> importDocx(const QByteArray& bytes)
{
    std::optional<StyledWordDocument> styled;
    try {
        styled = StyledWordDocument::build(bytes);
    } catch (const DocumentArchive::Refusal&) {
        throw DocumentCaptureError::unreadableDocument();
    } catch (const AppError&) {
        styled.reset();
    }
    try {
        if (styled) {
            WordDocumentImporter::Result result
                = WordDocumentImporter::import(styled->document.root(), styled->package);
            return Imported { styled->apply(result.text), result.documentAttributes };
        }
        const std::optional<WordPackage> package = WordPackage::open(bytes);
        if (!package)
            return std::nullopt;
        const XMLDocument document = wordxml::parsePartXML(package->document);
        if (wordxml::maximumElementDepth(document.root()) > StyledWordDocument::maximumDepth)
            throw DocumentCaptureError::unreadableDocument();
        WordDocumentImporter::Result result = WordDocumentImporter::import(document.root(), *package);
        return Imported { result.text, result.documentAttributes };
    } catch (const DocumentCaptureError&) {
        throw;
    } catch (const DocumentArchive::Refusal&) {
        throw DocumentCaptureError::unreadableDocument();
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// A conversion's time grows with the file: 20 s below a megabyte, 20 s more for each further one, at
// most two minutes. What takes longer was made to keep the converter busy.
std::chrono::seconds conversionTimeout(qint64 bytes)
{
    return std::chrono::seconds(std::min<qint64>(20 + 20 * (bytes / (1024 * 1024)), 120));
}

QString extensionOf(WordDocumentType type)
{
    switch (type) {
    case WordDocumentType::doc:
        return QStringLiteral("doc");
    case WordDocumentType::wordML:
        return QStringLiteral("xml");
    case WordDocumentType::openDocument:
        return QStringLiteral("odt");
    default:
        return QStringLiteral("docx");
    }
}

} // namespace

PagedDocument WordDocumentLoader::load(const QString& path)
{
    QByteArray bytes;
    try {
        // A file larger than all its parts may bring in is refused before it is read.
        bytes = readWholeFile(path, DocumentArchive::Budget::standardMaxTotalBytes);
    } catch (const AppError&) {
        throw DocumentCaptureError::unreadableDocument();
    }
    return loadData(bytes);
}

PagedDocument WordDocumentLoader::loadData(const QByteArray& bytes, const Limits& limits)
{
    // Every archive is scanned before any reader opens it, whatever its first bytes are.
    const std::optional<WordDocumentType> type = sniffWordDocumentType(bytes);
    scan(bytes, limits, type == WordDocumentType::openDocument);
    if (!type)
        throw DocumentCaptureError::unreadableDocument();
    std::optional<Imported> imported;
    switch (*type) {
    case WordDocumentType::officeOpenXML:
        imported = importDocx(bytes);
        break;
    case WordDocumentType::doc:
    case WordDocumentType::wordML:
    case WordDocumentType::openDocument:
        if (const auto converted
            = LibreOfficeConverter::convertToDocx(bytes, extensionOf(*type), conversionTimeout(bytes.size()))) {
            scan(*converted, limits, false);
            imported = importDocx(*converted);
        }
        break;
    case WordDocumentType::rtf:
        if (auto text = parseRTF(bytes))
            imported = Imported { std::move(*text), {} };
        break;
    case WordDocumentType::html:
        imported = Imported { importHTML(bytes), {} };
        break;
    }
    if (!imported || imported->text.length() > limits.maximumTextLength)
        throw DocumentCaptureError::unreadableDocument();
    AttributedText marked = markReadingBreaks(imported->text);
    if (unicode::isWhiteSpaceOnly(marked.string()))
        throw CaptureError(CaptureError::Case::emptyText);
    return PagedDocument { std::make_shared<const AttributedText>(std::move(marked)),
        PageSetup::fromDocumentAttributes(imported->attributes), std::nullopt };
}

} // namespace lectoria
