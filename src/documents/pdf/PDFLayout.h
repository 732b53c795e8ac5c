#pragma once

#include "documents/pdf/PDFPageEdge.h"
#include "documents/pdf/PDFPageText.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace lectoria {

class PDFEngineDocument;

// A PDF's stored text layout: every page's text and lines, the running headers and footers and the
// line-end hyphen decisions. A plain value, stored beside the PDF as its layout file.
struct PDFLayout {
    // Half-open range of UTF-16 offsets into a page's text.
    struct Range {
        qint64 lower = 0;
        qint64 upper = 0;
        qint64 length() const { return upper - lower; }
        bool operator==(const Range&) const = default;
    };

    struct Line {
        Range range;
        QRectF bounds; // PDF points, y growing upward
        bool operator==(const Line&) const = default;
    };

    struct Page {
        QString text;
        std::vector<Line> lines; // ascending by start, never overlapping
        bool operator==(const Page&) const = default;
    };

    struct LineID {
        qint64 page = 0;
        qint64 line = 0;
        auto operator<=>(const LineID&) const = default;
        friend size_t qHash(const LineID& id, size_t seed = 0) { return qHashMulti(seed, id.page, id.line); }
    };

    std::vector<Page> pages;
    std::map<LineID, PDFPageEdge> runningLines;
    std::map<QString, bool> lineEndHyphens; // hyphen key → drop the hyphen and join

    bool operator==(const PDFLayout&) const = default;

    // Sees each page as it is extracted, on the thread that extracted it, with its index and the
    // document's page count.
    using PageObserver = std::function<void(qint64 index, qint64 pageCount, const Page&)>;

    // Pages and lines of an opened, unlocked document; both maps stay empty. Never fails. With
    // `pageSizes`, each page's size as a view shows it goes there too, so that a reader opening the
    // document next needs no pass over its pages.
    static PDFLayout extract(
        const PDFEngineDocument& document, const PageObserver& observer = {}, std::vector<QSizeF>* pageSizes = nullptr);
    // The same, spread over extractionWorkers(pageCount, workers) threads of extractionPool() that each
    // open their own document with `open` (engine documents are not thread-safe). Pages a worker
    // cannot read stay empty. Blocks until done.
    static PDFLayout extractInParallel(const std::function<std::unique_ptr<PDFEngineDocument>()>& open,
        qint64 pageCount, int workers, const PageObserver& observer = {}, std::vector<QSizeF>* pageSizes = nullptr);
    // How many workers, each with a document of its own, extract a document of `pageCount` pages
    // when `threads` could.
    static int extractionWorkers(qint64 pageCount, int threads);
    // The threads PDF imports run on: a pool of their own, for Qt's global pool is the one painting
    // waits on (the raster engine spreads large fills over it), and a long import would hold every
    // thread of it.
    static QThreadPool* extractionPool();
    // Runs `work` for every index below `count` on extractionPool() and waits for all of them. Called
    // on one of the pool's own threads (an import runs there), that thread lends its place to the work
    // while it waits, so the work still gets every thread of the pool.
    static void eachOnExtractionPool(qint64 count, const std::function<void(qint64 index)>& work);
    // One page from what the engine reported of it (none: the page could not be read).
    static Page extractPage(const std::optional<PDFPageText>& pageText);

    // The layout file: compact JSON, members in a fixed order.
    QByteArray toJson() const;
    // Throws DecodingError for anything but a well-formed layout whose ranges, bounds and running
    // line ids all fit its pages.
    static PDFLayout fromJson(const QByteArray& data);
};

// Geometry of a line's bounds in y-up page space.
inline double minY(const QRectF& r)
{
    return r.y();
}
inline double maxY(const QRectF& r)
{
    return r.y() + r.height();
}
inline double midY(const QRectF& r)
{
    return r.y() + r.height() / 2;
}
inline double minX(const QRectF& r)
{
    return r.x();
}
inline double maxX(const QRectF& r)
{
    return r.x() + r.width();
}
inline double midX(const QRectF& r)
{
    return r.x() + r.width() / 2;
}

} // namespace lectoria
