// The reading content of LibraryStore: what a reading reads and shows, and the running lines a PDF
// reading reads.

#include "library/LibraryStore.h"

#include "base/AppError.h"
#include "base/async/Concurrent.h"
#include "documents/loading/DocumentLoader.h"
#include "documents/pdf/PDFLayout.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "library/LibraryStorage.h"

#include <QPointer>

namespace lectoria {

namespace {

// Called after a co_await, because the store can be destroyed while a coroutine is suspended. The
// QPointer then reads null, and the exception ends the coroutine before it reaches a member.
void ensureAlive(const QPointer<LibraryStore>& store)
{
    if (!store)
        throw CancellationError();
}

// A position of the old reading text carried to the new one by its place on the page: a position
// between pieces counts as the first character of the next piece, one the new text skips moves to
// the next piece still read, and one past the old text's pieces goes to the new text's end.
qint64 carriedOffset(qint64 offset, const PDFTextMap& from, const PDFTextMap& to, qint64 newLength)
{
    // Position 0 does not go through the maps, so a reading not yet begun starts at the new text's
    // first character, even when that belongs to a header just switched on.
    if (offset <= 0)
        return 0;
    const qsizetype index = from.segmentIndex(offset);
    if (index >= static_cast<qsizetype>(from.segments().size()))
        return newLength;
    const PDFTextMap::Segment& segment = from.segments()[static_cast<size_t>(index)];
    // For a segment with contentLocation 100 and pageLocation 140, offset 105 gives 145. Offset
    // 98, in the gap before the piece, gives a difference of -2, which is raised to 0, hence 140.
    const qint64 pageLocation = segment.pageLocation + std::max<qint64>(offset - segment.contentLocation, 0);
    return to.contentLocation(segment.page, pageLocation).value_or(newLength);
}

} // namespace

// Reads the stored bytes and decodes them in two separate awaits. It uses no member after its
// first suspension and so makes no check itself; a caller that goes on to use the store must
// check.
QCoro::Task<PDFLayout> LibraryStore::loadLayout(LibraryItem item)
{
    LibraryStorage& files = storage();
    QCoro::Task<QByteArray> reading = files.run([&files, id = item.id] { return files.readLayout(id); });
    const QByteArray bytes = co_await std::move(reading);
    QCoro::Task<PDFLayout> decoding = runConcurrently([bytes] { return PDFLayout::fromJson(bytes); });
    PDFLayout layout = co_await std::move(decoding);
    co_return layout;
}

// Tries the sources in order: content left by an import, a paged document, a PDF, then stored
// plain text. The result carries pages, pdf or neither, but not both.
QCoro::Task<ReadingContent> LibraryStore::loadContent(LibraryItem item)
{
    const QPointer<LibraryStore> self(this);
    LibraryStorage& files = storage();
    if (std::optional<ReadingContent> kept = takeJustRead(item.id))
        co_return std::move(*kept);

    if (item.pagedDocument) {
        QCoro::Task<PagedDocument> loading = DocumentLoader::loadPaged(files.documentURL(item).toLocalFile());
        PagedDocument document = co_await std::move(loading);
        // The text comes from the same AttributedText that the pages show, so offsets agree in
        // both. Nothing of the store is used after this await, hence no check.
        co_return ReadingContent { document.text->string(), std::nullopt,
            ReadingContent::PagesSource { QUuid::createUuid(), document.text, document.pageSetup } };
    }
    if (item.pdf) {
        QCoro::Task<PDFLayout> loading = loadLayout(item);
        PDFLayout layout = co_await std::move(loading);
        ensureAlive(self);
        QCoro::Task<PDFReadingText> building
            = runConcurrently([layout = std::move(layout), edges = item.pdf->readEdges] {
                  return PDFReadingTextBuilder::build(layout, edges);
              });
        PDFReadingText reading = co_await std::move(building);
        // Has to come before files.pdfPath below, as files is a reference obtained from the store.
        ensureAlive(self);
        co_return ReadingContent { std::move(reading.text),
            ReadingContent::PDFSource {
                QUuid::createUuid(), QUrl::fromLocalFile(files.pdfPath(item.id)), std::move(reading.map) },
            std::nullopt };
    }
    QCoro::Task<QString> reading = files.run([&files, id = item.id] { return files.readText(id); });
    QString text = co_await std::move(reading);
    co_return ReadingContent { std::move(text), std::nullopt, std::nullopt };
}

QCoro::Task<std::optional<std::pair<LibraryItem, ReadingContent>>> LibraryStore::setReadEdges(
    std::set<PDFPageEdge> edges, QUuid itemID)
{
    const QPointer<LibraryStore> self(this);
    const std::optional<LibraryItem> found = item(itemID);
    // An unknown id, a reading without a PDF and an unchanged choice end here, before the layout
    // is read or a signal is emitted.
    if (!found || !found->pdf || found->pdf->readEdges == edges)
        co_return std::nullopt;
    // A copy, since m_items can change during the awaits. The old text below must be built from
    // the edges in force when this resumeOffset was counted.
    const LibraryItem before = *found;
    LibraryStorage& files = storage();

    QCoro::Task<PDFLayout> loading = loadLayout(before);
    PDFLayout layout = co_await std::move(loading);
    ensureAlive(self);

    struct Rebuilt {
        PDFReadingText reading;
        TextMeasurements measurements;
        qint64 resumeOffset = 0;
    };
    QCoro::Task<Rebuilt> rebuilding = runConcurrently([layout = std::move(layout), before, edges] {
        // Built again for its map alone, which turns the old resume offset into a place on the
        // page.
        const PDFReadingText old = PDFReadingTextBuilder::build(layout, before.pdf->readEdges);
        Rebuilt rebuilt;
        rebuilt.reading = PDFReadingTextBuilder::build(layout, edges);
        const auto newLength = static_cast<qint64>(rebuilt.reading.text.size());
        rebuilt.resumeOffset = carriedOffset(before.resumeOffset, old.map, rebuilt.reading.map, newLength);
        rebuilt.measurements = TextMeasurements(rebuilt.reading.text);
        return rebuilt;
    });
    Rebuilt rebuilt = co_await std::move(rebuilding);
    ensureAlive(self);

    // The list may have changed meanwhile: the result goes to the element with the id as it is now.
    for (LibraryItem& element : m_items) {
        if (element.id != itemID)
            continue;
        if (!element.pdf)
            co_return std::nullopt;
        element.pdf->readEdges = edges;
        element.measurements = rebuilt.measurements;
        element.resumeOffset = rebuilt.resumeOffset;
        // Copied before the signal: a directly connected slot may change m_items and leave the
        // reference dangling.
        const LibraryItem updated = element;
        Q_EMIT itemsChanged();
        persistIndex();
        co_return std::make_pair(updated,
            ReadingContent { std::move(rebuilt.reading.text),
                ReadingContent::PDFSource {
                    QUuid::createUuid(), QUrl::fromLocalFile(files.pdfPath(itemID)), std::move(rebuilt.reading.map) },
                std::nullopt });
    }
    // The reading left the list during the rebuild, so the new text is dropped and nothing is
    // stored.
    co_return std::nullopt;
}

} // namespace lectoria
