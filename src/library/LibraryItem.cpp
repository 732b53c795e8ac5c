#include "library/LibraryItem.h"

#include "base/AppError.h"
#include "base/Json.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace lectoria {

namespace {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Only the 36-character 8-4-4-4-12 form, in either case.
QUuid uuidFromText(const QString& text)
{
    QUuid id = QUuid::fromString(text);
    if (text.size() != 36 || id.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) != 0)
        throw DecodingError(QStringLiteral("\"id\" is not a UUID."));
    return id;
}

QString dateText(const QDateTime& date)
{
    QDateTime utc = date.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

// Internet date-time: whole seconds with "Z" or a numeric offset.
QDateTime dateFromText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    QDateTime date = form.match(text).hasMatch() ? QDateTime::fromString(text, Qt::ISODate) : QDateTime();
    if (!date.isValid())
        throw DecodingError(QStringLiteral("\"createdAt\" is not an ISO-8601 date."));
    return date.toUTC();
}

QJsonObject pdfToJson(const LibraryItem::PDFDetails& pdf)
{
    return QJsonObject {
        { QStringLiteral("pageCount"), pdf.pageCount },
        { QStringLiteral("runningLineExamples"), encodeEdgeTexts(pdf.runningLineExamples) },
        { QStringLiteral("readEdges"), encodeEdgeSet(pdf.readEdges) },
    };
}

LibraryItem::PDFDetails pdfFromJson(const QJsonObject& object)
{
    return LibraryItem::PDFDetails {
        json::requireInt64(object, QStringLiteral("pageCount")),
        decodeEdgeTexts(json::requireArray(object, QStringLiteral("runningLineExamples"))),
        decodeEdgeSet(json::requireArray(object, QStringLiteral("readEdges"))),
    };
}

} // namespace

QJsonObject LibraryItem::toJson() const
{
    QJsonObject object {
        { QStringLiteral("id"), uuidText(id) },
        { QStringLiteral("title"), title },
        { QStringLiteral("source"), TextCaptureRequest::sourceToJson(source) },
        { QStringLiteral("createdAt"), dateText(createdAt) },
        { QStringLiteral("measurements"), measurements.toJson() },
        { QStringLiteral("resumeOffset"), resumeOffset },
    };
    if (sourceURL)
        object.insert(QStringLiteral("sourceURL"), sourceURL->toString(QUrl::FullyEncoded));
    if (pdf)
        object.insert(QStringLiteral("pdf"), pdfToJson(*pdf));
    if (textPreview)
        object.insert(QStringLiteral("textPreview"), *textPreview);
    if (sourceAppBundleID)
        object.insert(QStringLiteral("sourceAppBundleID"), *sourceAppBundleID);
    if (pagedDocument)
        object.insert(QStringLiteral("wordDocument"),
            QJsonObject {
                { QStringLiteral("fileExtension"), pagedDocument->fileExtension },
                { QStringLiteral("pageCount"), pagedDocument->pageCount },
            });
    return object;
}

LibraryItem LibraryItem::fromJson(const QJsonObject& object)
{
    LibraryItem item;
    item.id = uuidFromText(json::requireString(object, QStringLiteral("id")));
    item.title = json::requireString(object, QStringLiteral("title"));
    if (!object.contains(QStringLiteral("source")))
        throw DecodingError(QStringLiteral("\"source\" is missing."));
    item.source = TextCaptureRequest::sourceFromJson(object.value(QStringLiteral("source")));
    item.createdAt = dateFromText(json::requireString(object, QStringLiteral("createdAt")));
    item.measurements = TextMeasurements::fromJson(json::requireObject(object, QStringLiteral("measurements")));
    item.resumeOffset = json::requireInt64(object, QStringLiteral("resumeOffset"));

    if (auto url = json::optionalString(object, QStringLiteral("sourceURL"))) {
        QUrl parsed(*url, QUrl::StrictMode);
        if (!parsed.isValid() || url->isEmpty())
            throw DecodingError(QStringLiteral("\"sourceURL\" is not a URL."));
        item.sourceURL = parsed;
    }
    if (auto pdf = json::optionalObject(object, QStringLiteral("pdf")))
        item.pdf = pdfFromJson(*pdf);
    item.textPreview = json::optionalString(object, QStringLiteral("textPreview"));
    item.sourceAppBundleID = json::optionalString(object, QStringLiteral("sourceAppBundleID"));
    if (auto paged = json::optionalObject(object, QStringLiteral("wordDocument")))
        item.pagedDocument = PagedDocumentDetails {
            json::requireString(*paged, QStringLiteral("fileExtension")),
            json::requireInt64(*paged, QStringLiteral("pageCount")),
        };
    return item;
}

size_t qHash(const LibraryItem::PDFDetails& details, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, details.pageCount);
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
    auto optionalHash = [](const auto& value) -> size_t { return value ? qHash(*value) : 0; };
    return qHashMulti(seed, item.id, item.title, static_cast<int>(item.source), optionalHash(item.sourceURL),
        item.createdAt, item.measurements, item.resumeOffset, optionalHash(item.pdf), optionalHash(item.pagedDocument),
        optionalHash(item.textPreview), optionalHash(item.sourceAppBundleID));
}

} // namespace lectoria
