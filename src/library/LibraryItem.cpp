/*
 * Turns a reading into its index object and back, and derives its labels, icon, preview and hash.
 * writeJson streams the fields and toJson parses that output again, so one writer defines the
 * stored form. fromJson fills a local item and throws at the first bad field, so a caller gets a
 * whole reading or none. The labels and the icon switch on the source, and for a dropped file they
 * look at the extension of its URL.
 */
#include "library/LibraryItem.h"

#include "base/AppError.h"
#include "base/GraphemeBreaks.h"
#include "base/InternetDateTime.h"
#include "base/Json.h"
#include "base/JsonWriter.h"
#include "base/PathExtension.h"
#include "base/UUIDText.h"

#include <QHashFunctions>
#include <QLocale>
#include <QStringList>

namespace lectoria {

namespace {

// The first `length` units of `text`, or one fewer where that would split a surrogate pair.
QStringView firstCodePoints(QStringView text, qsizetype length)
{
    if (length >= text.size())
        return text;
    // The early return above keeps text[length] in range. With the units "a", high surrogate, low
    // surrogate, a length of 2 becomes 1; a length of 1 in front of a whole pair stays 1.
    if (length > 0 && text[length - 1].isHighSurrogate() && text[length].isLowSurrogate())
        --length;
    return text.first(length);
}

QUuid idFromText(const QString& text)
{
    const std::optional<QUuid> id = uuidFromText(text);
    // An item cannot do without its id, since its files are named after it; the index's
    // lastOpenedItemID, by contrast, may simply be absent.
    if (!id)
        throw DecodingError(QStringLiteral("\"id\" is not a UUID."));
    return *id;
}

QDateTime dateFromText(const QString& text)
{
    const std::optional<QDateTime> date = internetDateTimeFromText(text);
    if (!date)
        throw DecodingError(QStringLiteral("\"createdAt\" is not an ISO-8601 date."));
    return *date;
}

// The stored copy is named "<ID>.<extension>" in the documents folder, so the extension must stay a
// plain name there: a tampered index must not send a copy or a deletion elsewhere.
QString fileExtensionFromJson(const QJsonObject& object)
{
    const QString extension = json::requireString(object, QStringLiteral("fileExtension"));
    // An empty extension passes; LibraryStorage::documentURL then leaves out the dot as well.
    if (extension == u"." || extension == u".." || extension.contains(u'/') || extension.contains(u'\\')
        || extension.contains(QChar(0)))
        throw DecodingError(QStringLiteral("\"fileExtension\" is not a plain extension."));
    return extension;
}

// The extension of the file the reading came from, as written; empty without one.
QString sourceExtension(const std::optional<QUrl>& url)
{
    return url ? pathExtension(url->fileName()) : QString();
}

// Once "pdf" is present all three keys are required, so one bad field rejects the whole reading,
// not just its PDF details.
LibraryItem::PDFDetails pdfFromJson(const QJsonObject& object)
{
    return LibraryItem::PDFDetails {
        json::requireInt64(object, QStringLiteral("pageCount")),
        decodeEdgeTexts(json::requireArray(object, QStringLiteral("runningLineExamples"))),
        decodeEdgeSet(json::requireArray(object, QStringLiteral("readEdges"))),
    };
}

} // namespace

// Keys are written in a fixed order and must match the names fromJson looks up. A renamed required
// key would make every reading already stored fail to decode.
void LibraryItem::writeJson(JsonWriter& writer) const
{
    writer.beginObject();
    writer.key(u"id");
    writer.string(uuidText(id));
    writer.key(u"title");
    writer.string(title);
    writer.key(u"source");
    writer.string(TextCaptureRequest::sourceName(source));
    if (sourceURL) {
        writer.key(u"sourceURL");
        // Written fully encoded because fromJson parses this text in strict mode.
        writer.string(sourceURL->toString(QUrl::FullyEncoded));
    }
    writer.key(u"createdAt");
    writer.string(internetDateTimeText(createdAt));
    writer.key(u"measurements");
    writer.beginObject();
    writer.key(u"length");
    writer.integer(measurements.length);
    writer.key(u"wordCount");
    writer.integer(measurements.wordCount);
    writer.key(u"estimatedDuration");
    writer.number(measurements.estimatedDuration);
    writer.endObject();
    writer.key(u"resumeOffset");
    writer.integer(resumeOffset);
    if (pdf) {
        writer.key(u"pdf");
        writer.beginObject();
        writer.key(u"pageCount");
        writer.integer(pdf->pageCount);
        writer.key(u"runningLineExamples");
        writer.value(encodeEdgeTexts(pdf->runningLineExamples));
        writer.key(u"readEdges");
        writer.value(encodeEdgeSet(pdf->readEdges));
        writer.endObject();
    }
    // Tests presence, not content: an empty preview is written as "" and stays distinct from an
    // absent one.
    if (textPreview) {
        writer.key(u"textPreview");
        writer.string(*textPreview);
    }
    if (sourceAppBundleID) {
        writer.key(u"sourceAppBundleID");
        writer.string(*sourceAppBundleID);
    }
    if (pagedDocument) {
        writer.key(u"wordDocument");
        writer.beginObject();
        writer.key(u"fileExtension");
        writer.string(pagedDocument->fileExtension);
        writer.key(u"pageCount");
        writer.integer(pagedDocument->pageCount);
        writer.endObject();
    }
    writer.endObject();
}

QJsonObject LibraryItem::toJson() const
{
    // Going through text costs a parse, but keeps this object identical in content to what the
    // index stores.
    JsonWriter writer;
    writeJson(writer);
    return json::parseObject(writer.take());
}

LibraryItem LibraryItem::fromJson(const QJsonObject& object)
{
    LibraryItem item;
    item.id = idFromText(json::requireString(object, QStringLiteral("id")));
    item.title = json::requireString(object, QStringLiteral("title"));
    // Checked here because sourceFromJson receives the bare value, whereas the require functions
    // look up the key themselves.
    if (!object.contains(QStringLiteral("source")))
        throw DecodingError(QStringLiteral("\"source\" is missing."));
    item.source = TextCaptureRequest::sourceFromJson(object.value(QStringLiteral("source")));
    item.createdAt = dateFromText(json::requireString(object, QStringLiteral("createdAt")));
    item.measurements = TextMeasurements::fromJson(json::requireObject(object, QStringLiteral("measurements")));
    item.resumeOffset = json::requireInt64(object, QStringLiteral("resumeOffset"));

    if (auto url = json::optionalString(object, QStringLiteral("sourceURL"))) {
        QUrl parsed(*url, QUrl::StrictMode);
        // A URL that is present but bad rejects the reading instead of being treated as absent.
        if (!parsed.isValid() || url->isEmpty())
            throw DecodingError(QStringLiteral("\"sourceURL\" is not a URL."));
        item.sourceURL = parsed;
    }
    if (auto pdf = json::optionalObject(object, QStringLiteral("pdf")))
        item.pdf = pdfFromJson(*pdf);
    item.textPreview = json::optionalString(object, QStringLiteral("textPreview"));
    item.sourceAppBundleID = json::optionalString(object, QStringLiteral("sourceAppBundleID"));
    // The extension is checked before the page count, and a refusal of either leaves no item that
    // could point at a file outside the documents folder.
    if (auto paged = json::optionalObject(object, QStringLiteral("wordDocument")))
        item.pagedDocument = PagedDocumentDetails {
            fileExtensionFromJson(*paged),
            json::requireInt64(*paged, QStringLiteral("pageCount")),
        };
    return item;
}

QString LibraryItem::wordCountText() const
{
    if (measurements.wordCount == 1)
        return QStringLiteral("1 word");
    // Zero takes this path too and gives "0 words"; 1234 gives "1,234 words" in a US English
    // locale.
    return QLocale().toString(measurements.wordCount) + QStringLiteral(" words");
}

QString LibraryItem::sourceLabel() const
{
    switch (source) {
    case TextCaptureRequest::Source::clipboard:
        return QStringLiteral("Clipboard");
    case TextCaptureRequest::Source::manualPaste:
        return QStringLiteral("Pasted text");
    case TextCaptureRequest::Source::selectedText:
        return QStringLiteral("Selected text");
    case TextCaptureRequest::Source::droppedFile:
        break;
    }
    // Only dropped files get here: "report.pdf" gives "PDF", while a missing URL or a name without
    // an extension gives "Document".
    const QString extension = sourceExtension(sourceURL);
    return extension.isEmpty() ? QStringLiteral("Document") : extension.toUpper();
}

AppIcon LibraryItem::sourceIcon() const
{
    switch (source) {
    case TextCaptureRequest::Source::clipboard:
        return AppIcon::clipboard;
    case TextCaptureRequest::Source::manualPaste:
        return AppIcon::pastedText;
    case TextCaptureRequest::Source::selectedText:
        return AppIcon::selectedText;
    case TextCaptureRequest::Source::droppedFile:
        break;
    }
    // Lowered so that "PDF" and "pdf" choose the same icon; anything not matched below, including
    // no extension, gets the general documents icon.
    const QString extension = sourceExtension(sourceURL).toLower();
    if (extension == u"pdf")
        return AppIcon::richText;
    if (extension == u"html" || extension == u"htm")
        return AppIcon::webPage;
    return AppIcon::documents;
}

// Clipboard and pasted readings show a fixed name whatever their stored title is; the other
// sources show the title itself.
QString LibraryItem::displayTitle() const
{
    switch (source) {
    case TextCaptureRequest::Source::clipboard:
        return QStringLiteral("Clipboard");
    case TextCaptureRequest::Source::manualPaste:
        return QStringLiteral("Pasted Text");
    case TextCaptureRequest::Source::selectedText:
    case TextCaptureRequest::Source::droppedFile:
        break;
    }
    return title;
}

// Cuts the input first, then collapses white space, then cuts again, so the cost stays bounded
// however long the text is. "  Hello\n\n world " becomes "Hello world".
QString LibraryItem::makeTextPreview(QStringView text)
{
    // 400 characters of ordinary text, and of every text no more than the preview could use.
    const QStringView head = firstCodePoints(text, 4 * maximumTextPreviewLength);
    const QStringView prefix = head.first(GraphemeBreaks::prefixLength(head, 400));
    QString joined;
    // The joined text cannot outgrow the prefix, since each single space stands for at least one
    // white-space unit between two words.
    joined.reserve(prefix.size());
    for (const QStringView word : splitOnWhitespace(prefix)) {
        if (!joined.isEmpty())
            joined += u' ';
        joined += word;
    }
    // Counted anew on the joined text, because collapsing white space changes where 200 characters
    // end. The result is a length in UTF-16 units, which may exceed 200.
    qsizetype length = GraphemeBreaks::prefixLength(joined, 200);
    if (length > maximumTextPreviewLength) {
        // Between characters where one ends within the bound, else between code points.
        length = GraphemeBreaks::previousBoundary(joined, maximumTextPreviewLength + 1);
        if (length == 0)
            length = firstCodePoints(joined, maximumTextPreviewLength).size();
    }
    joined.truncate(length);
    return joined;
}

size_t qHash(const LibraryItem::PDFDetails& details, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, details.pageCount);
    // The map and the set iterate in sorted order, so equal details feed the same sequence and
    // hash alike.
    for (const auto& [edge, text] : details.runningLineExamples)
        seed = combine(combine(seed, static_cast<int>(edge)), text);
    for (PDFPageEdge edge : details.readEdges)
        seed = combine(seed, static_cast<int>(edge));
    return seed;
}

size_t qHash(const LibraryItem::PagedDocumentDetails& details, size_t seed) noexcept
{
    return qHashMulti(seed, details.fileExtension, details.pageCount);
}

size_t qHash(const LibraryItem& item, size_t seed) noexcept
{
    // An absent value hashes as 0. A present one may do so too, which costs only a collision, as
    // equality still tells them apart.
    auto optionalHash = [](const auto& value) -> size_t { return value ? qHash(*value) : 0; };
    // Covers every field that operator== compares, so changing even resumeOffset changes the hash:
    // an item must not be altered while it serves as a key in a hash container.
    return qHashMulti(seed, item.id, item.title, static_cast<int>(item.source), optionalHash(item.sourceURL),
        item.createdAt, item.measurements, item.resumeOffset, optionalHash(item.pdf), optionalHash(item.pagedDocument),
        optionalHash(item.textPreview), optionalHash(item.sourceAppBundleID));
}

} // namespace lectoria
