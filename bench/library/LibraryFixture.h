/*
 * Builds an in-memory index of synthetic readings whose fields are fixed or follow from the loop
 * position, apart from the random ids, so two calls with the same count give the same mix and date
 * order under different ids.
 */
#pragma once

#include "library/LibraryIndex.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUuid>

namespace lectoria {

// A library of `count` readings as a long-time user gathers them: mostly captured text with a
// preview, some PDFs and documents, dates spread over years and out of order.
inline LibraryIndex libraryOf(int count)
{
    LibraryIndex index;
    const QDateTime start(QDate(2021, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        LibraryItem item;
        item.id = QUuid::createUuid();
        // Multiplying before taking the remainder scatters neighbouring readings in time: with a
        // count of 10,000, readings 0, 1 and 2 fall 0, 7919 and 5838 hours after the start. 7919
        // shares no factor with 10,000, so no two of those readings get the same hour.
        item.createdAt = start.addSecs(static_cast<qint64>((i * 7919) % count) * 3600);
        item.measurements = TextMeasurements(12'000 + i, 2'000 + i, 800.25 + i);
        item.resumeOffset = i % 5000;
        // Ten readings form one cycle of a PDF, an EPUB and eight captured texts, so 10,000
        // readings hold 1,000, 1,000 and 8,000.
        switch (i % 10) {
        case 0:
            item.title = QStringLiteral("Quarterly report %1").arg(i);
            item.source = TextCaptureRequest::Source::droppedFile;
            item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Documents/Quarterly report %1.pdf").arg(i));
            item.pdf = LibraryItem::PDFDetails { 12,
                { { PDFPageEdge::header, QStringLiteral("Quarterly report 2024") },
                    { PDFPageEdge::footer, QStringLiteral("Page 3") } },
                { PDFPageEdge::footer } };
            break;
        case 1:
            item.title = QStringLiteral("A novel %1").arg(i);
            item.source = TextCaptureRequest::Source::droppedFile;
            item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Books/A novel %1.epub").arg(i));
            item.pagedDocument = LibraryItem::PagedDocumentDetails { QStringLiteral("epub"), 320 };
            break;
        default:
            item.title = QStringLiteral("The quick brown fox jumps over the lazy dog, reading %1").arg(i);
            item.source = TextCaptureRequest::Source::selectedText;
            item.textPreview = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(4);
            item.sourceAppBundleID = QStringLiteral("org.mozilla.firefox");
            break;
        }
        index.items.append(item);
    }
    // Reads the first reading, so `count` must be at least 1.
    index.lastOpenedItemID = index.items.first().id;
    return index;
}

} // namespace lectoria
