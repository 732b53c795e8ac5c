#pragma once

#include "base/AppIcon.h"
#include "capturetypes/TextCaptureRequest.h"
#include "documents/pdf/PDFPageEdge.h"
#include "speech/TextMeasurements.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <map>
#include <optional>
#include <set>

namespace lectoria {

class JsonWriter;

// One reading of the library as stored in the index. The reading text itself lives in a file named
// after `id`.
struct LibraryItem {
    struct PDFDetails {
        qint64 pageCount = 0;
        // One example text per edge on which running lines were found at import.
        std::map<PDFPageEdge, QString> runningLineExamples;
        // The edges whose running lines are read aloud; empty at import.
        std::set<PDFPageEdge> readEdges;

        bool operator==(const PDFDetails&) const = default;
    };

    struct PagedDocumentDetails {
        QString fileExtension; // as imported: no dot, case kept
        qint64 pageCount = 0;

        bool operator==(const PagedDocumentDetails&) const = default;
    };

    QUuid id;
    QString title;
    TextCaptureRequest::Source source = TextCaptureRequest::Source::clipboard;
    std::optional<QUrl> sourceURL;
    QDateTime createdAt;
    TextMeasurements measurements;
    qint64 resumeOffset = 0;
    std::optional<PDFDetails> pdf;
    std::optional<PagedDocumentDetails> pagedDocument;
    std::optional<QString> textPreview;
    std::optional<QString> sourceAppBundleID; // desktop-entry id (else window class) of the source application

    bool operator==(const LibraryItem&) const = default;

    // "1 word", else the count with the user's locale's digit grouping and " words".
    QString wordCountText() const;
    // "Clipboard", "Pasted text", "Selected text"; for a file its extension in capitals, or "Document".
    QString sourceLabel() const;
    AppIcon sourceIcon() const;
    // The title lists, headers and the player show.
    QString displayTitle() const;

    // The words of the first 400 characters joined by single spaces, cut to 200 characters
    // (characters as a reader counts them) and to `maximumTextPreviewLength` UTF-16 units, between
    // characters where one fits. White space alone gives the empty string.
    static QString makeTextPreview(QStringView text);
    // One character may carry any number of combining marks: a preview is bounded in units too.
    static constexpr qsizetype maximumTextPreviewLength = 1'000;

    // The item's object in the index, keys in the order of the stored form. Absent optional fields
    // are left out; `pagedDocument` is written under "wordDocument", the key every stored index
    // uses for it.
    void writeJson(JsonWriter& writer) const;
    // The same object as a QJsonObject.
    QJsonObject toJson() const;
    // Throws DecodingError for a missing required key, a value of the wrong kind, an unknown source
    // or edge name, an invalid UUID, URL or date, and for a stored-copy extension that could name
    // another folder. Unknown keys are ignored; null counts as absent.
    static LibraryItem fromJson(const QJsonObject& object);
};

size_t qHash(const LibraryItem::PDFDetails& details, size_t seed = 0) noexcept;
size_t qHash(const LibraryItem::PagedDocumentDetails& details, size_t seed = 0) noexcept;
size_t qHash(const LibraryItem& item, size_t seed = 0) noexcept;

} // namespace lectoria
