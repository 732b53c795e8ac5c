#include "documents/pdf/PDFLayout.h"

#include "base/AppError.h"
#include "base/GraphemeBreaks.h"
#include "base/Json.h"
#include "base/Unicode.h"
#include "base/WorkerThreads.h"
#include "documents/pdf/PDFEngineDocument.h"

#include <QStringView>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

namespace lectoria {

namespace {

// Each worker opens the document and walks its page tree: a short document is not worth a second.
constexpr qint64 minimumPagesPerWorker = 16;
// A worker holds a document and a page's working set of its own, 1.5-2 MB, and all of them peak at
// once: beyond two, a document gets one worker for this many pages.
constexpr qint64 pagesPerFurtherWorker = 100;
// A layout file's pages are written in runs of this many at least.
constexpr qint64 minimumPagesPerJsonRun = 64;

bool isExtendingCategory(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// Whether every character (grapheme cluster) of the text is white space, judged by its first scalar.
bool isAllWhiteSpace(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = unicode::firstScalar(text.mid(i));
        if (!unicode::isWhiteSpace(scalar)) {
            // A mark or format character may extend a white-space character; only then do the
            // clusters need to be found.
            if (!isExtendingCategory(scalar))
                return false;
            const GraphemeBreaks breaks(text);
            for (qsizetype c = 0; c < breaks.count(); ++c)
                if (!unicode::isWhiteSpace(unicode::firstScalar(text.mid(breaks.offset(c)))))
                    return false;
            return true;
        }
        i += scalar > 0xFFFF ? 2 : 1;
    }
    return true;
}

bool isEmptyRect(const QRectF& r)
{
    return !(r.width() > 0) || !(r.height() > 0);
}

// The layout file has no form for an infinite or undefined number.
bool isFiniteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// JSON writing by hand: the layout file keeps its members in a fixed order.
void appendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendJsonNumber(QByteArray& out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendJsonInteger(QByteArray& out, qint64 value)
{
    out += QByteArray::number(value);
}

void appendLineID(QByteArray& out, const PDFLayout::LineID& id)
{
    out += "{\"page\":";
    appendJsonInteger(out, id.page);
    out += ",\"line\":";
    appendJsonInteger(out, id.line);
    out += '}';
}

[[noreturn]] void refuse(const QString& detail)
{
    throw DecodingError(detail);
}

double finiteNumber(const QJsonValue& value, QStringView what)
{
    const double number = json::toDouble(value, what);
    if (!std::isfinite(number))
        refuse(QStringLiteral("%1 is not a finite number.").arg(what));
    return number;
}

QJsonArray pairArray(const QJsonValue& value, QStringView what)
{
    const QJsonArray array = json::toArray(value, what);
    if (array.size() != 2)
        refuse(QStringLiteral("%1 must hold two values.").arg(what));
    return array;
}

PDFLayout::Line decodeLine(const QJsonValue& value, qint64 textLength)
{
    const QJsonObject object = json::toObject(value, u"line");
    const QJsonArray range = pairArray(json::requireArray(object, QStringLiteral("range")), u"range");
    const qint64 lower = json::toInt64(range[0], u"range");
    const qint64 upper = json::toInt64(range[1], u"range");
    if (lower < 0 || lower > upper || upper > textLength)
        refuse(QStringLiteral("The line range [%1, %2) does not fit its page text.").arg(lower).arg(upper));
    const QJsonArray bounds = pairArray(json::requireArray(object, QStringLiteral("bounds")), u"bounds");
    const QJsonArray origin = pairArray(bounds[0], u"bounds origin");
    const QJsonArray size = pairArray(bounds[1], u"bounds size");
    const QRectF rect(finiteNumber(origin[0], u"x"), finiteNumber(origin[1], u"y"), finiteNumber(size[0], u"width"),
        finiteNumber(size[1], u"height"));
    if (isEmptyRect(rect))
        refuse(QStringLiteral("A line has no width or no height."));
    return { { lower, upper }, rect };
}

} // namespace

PDFLayout::Page PDFLayout::extractPage(const std::optional<PDFPageText>& pageText)
{
    Page page;
    if (!pageText || pageText->text.isEmpty())
        return page;
    const QString& text = pageText->text;
    std::vector<Line> kept;
    for (const auto& selection : pageText->lines) {
        if (selection.ranges.empty())
            continue;
        const qint64 start = selection.ranges.front().location;
        const qint64 end = selection.ranges.back().location + selection.ranges.back().length;
        // Engine ranges outside the text would make every later offset unsafe.
        if (start < 0 || end <= start || end > text.size() || isEmptyRect(selection.bounds)
            || !isFiniteRect(selection.bounds))
            continue;
        if (isAllWhiteSpace(QStringView(text).mid(start, end - start)))
            continue;
        kept.push_back({ { start, end }, selection.bounds });
    }
    std::stable_sort(
        kept.begin(), kept.end(), [](const Line& a, const Line& b) { return a.range.lower < b.range.lower; });
    // Built by appending, the text has room to spare; the layout keeps every page's text, so only
    // what it needs.
    page.text = text;
    page.text.squeeze();
    for (const Line& line : kept)
        if (page.lines.empty() || line.range.lower >= page.lines.back().range.upper)
            page.lines.push_back(line);
    return page;
}

PDFLayout PDFLayout::extract(
    const PDFEngineDocument& document, const PageObserver& observer, std::vector<QSizeF>* pageSizes)
{
    PDFLayout layout;
    const qint64 count = document.pageCount();
    layout.pages.reserve(static_cast<size_t>(std::max<qint64>(count, 0)));
    if (pageSizes)
        pageSizes->assign(static_cast<size_t>(std::max<qint64>(count, 0)), QSizeF());
    for (qint64 index = 0; index < count; ++index) {
        layout.pages.push_back(extractPage(document.pageText(index)));
        if (pageSizes)
            (*pageSizes)[static_cast<size_t>(index)] = document.pageSize(index);
        if (observer)
            observer(index, count, layout.pages.back());
    }
    return layout;
}

int PDFLayout::extractionWorkers(qint64 pageCount, int threads)
{
    if (pageCount < 2 * minimumPagesPerWorker)
        return 1;
    return static_cast<int>(std::clamp<qint64>(pageCount / pagesPerFurtherWorker, 2, std::max(threads, 1)));
}

QThreadPool* PDFLayout::extractionPool()
{
    // Never destroyed: an import may still be running while the process exits.
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool();
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return threads;
    }();
    return pool;
}

void PDFLayout::eachOnExtractionPool(qint64 count, const std::function<void(qint64 index)>& work)
{
    std::vector<qint64> indexes(static_cast<size_t>(std::max<qint64>(count, 0)));
    std::iota(indexes.begin(), indexes.end(), 0);
    QThreadPool* const pool = extractionPool();
    // A pool thread blocked here still counts as busy: the work would get one thread fewer than
    // the pool has, a quarter of the cores on four.
    struct Lent {
        QThreadPool* pool;
        explicit Lent(QThreadPool* threads)
            : pool(threads->contains(QThread::currentThread()) ? threads : nullptr)
        {
            if (pool)
                pool->releaseThread();
        }
        ~Lent()
        {
            if (pool)
                pool->reserveThread();
        }
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;
    } lent(pool);
    QtConcurrent::blockingMap(pool, indexes, [&](const qint64& index) {
        WorkerThreads::prepareCurrent();
        work(index);
    });
}

PDFLayout PDFLayout::extractInParallel(const std::function<std::unique_ptr<PDFEngineDocument>()>& open,
    qint64 pageCount, int workers, const PageObserver& observer, std::vector<QSizeF>* pageSizes)
{
    PDFLayout layout;
    if (pageSizes)
        pageSizes->assign(static_cast<size_t>(std::max<qint64>(pageCount, 0)), QSizeF());
    if (pageCount <= 0)
        return layout;
    layout.pages.resize(static_cast<size_t>(pageCount));
    const qint64 slotCount = extractionWorkers(pageCount, workers);
    // Each slot has a stretch of neighbouring pages of its own, which share objects and lie side by
    // side in the page tree: an engine document reads (and keeps) the tree up to the last page it
    // was asked for, so the first stretches cost the least. A slot claims its pages in small runs and,
    // its stretch done, helps with the stretch that has the most left, so a slow page never holds
    // up the others.
    struct Stretch {
        std::atomic<qint64> next { 0 };
        qint64 end = 0;
    };
    std::vector<Stretch> stretches(static_cast<size_t>(slotCount));
    for (qint64 s = 0; s < slotCount; ++s) {
        stretches[static_cast<size_t>(s)].next = pageCount * s / slotCount;
        stretches[static_cast<size_t>(s)].end = pageCount * (s + 1) / slotCount;
    }
    const qint64 batch = std::clamp<qint64>(pageCount / (slotCount * 8), 1, 16);
    // Runs shrink as the pages run out, so that the slots end together rather than up to a whole
    // run of pages apart.
    const auto runLength = [&] {
        qint64 left = 0;
        for (const Stretch& stretch : stretches)
            left += std::max<qint64>(stretch.end - stretch.next.load(std::memory_order_relaxed), 0);
        return std::clamp<qint64>(left / (slotCount * 4), 1, batch);
    };
    eachOnExtractionPool(slotCount, [&](qint64 own) {
        // A slot opens its document only once it has a page to do.
        std::unique_ptr<PDFEngineDocument> document;
        for (qint64 current = own; current >= 0;) {
            Stretch& stretch = stretches[static_cast<size_t>(current)];
            const qint64 length = runLength();
            const qint64 first = stretch.next.fetch_add(length);
            if (first >= stretch.end) {
                current = -1;
                qint64 most = 0;
                for (qint64 s = 0; s < slotCount; ++s) {
                    const qint64 left = stretches[static_cast<size_t>(s)].end - stretches[static_cast<size_t>(s)].next;
                    if (left > most) {
                        most = left;
                        current = s;
                    }
                }
                continue;
            }
            if (!document)
                document = open();
            if (!document)
                continue;
            for (qint64 index = first; index < std::min(first + length, stretch.end); ++index) {
                PDFLayout::Page& page = layout.pages[static_cast<size_t>(index)];
                page = extractPage(document->pageText(index));
                if (pageSizes)
                    (*pageSizes)[static_cast<size_t>(index)] = document->pageSize(index);
                if (observer)
                    observer(index, pageCount, page);
            }
        }
    });
    return layout;
}

namespace {

// The layout file's form of the pages from `first` to `end`, each but the document's first after a comma.
QByteArray pagesJson(const std::vector<PDFLayout::Page>& pages, size_t first, size_t end)
{
    // Room for Latin text and lines of ordinary numbers, made at once: grown as it is written, a
    // book's megabytes are copied again and again and the room left over can come near their size.
    qsizetype room = 0;
    for (size_t p = first; p < end; ++p)
        room += 32 + pages[p].text.size() + static_cast<qsizetype>(pages[p].lines.size()) * 88;
    QByteArray out;
    out.reserve(room);
    for (size_t p = first; p < end; ++p) {
        if (p > 0)
            out += ',';
        out += "{\"text\":";
        appendJsonString(out, pages[p].text);
        out += ",\"lines\":[";
        for (size_t l = 0; l < pages[p].lines.size(); ++l) {
            const PDFLayout::Line& line = pages[p].lines[l];
            if (l > 0)
                out += ',';
            out += "{\"range\":[";
            appendJsonInteger(out, line.range.lower);
            out += ',';
            appendJsonInteger(out, line.range.upper);
            out += "],\"bounds\":[[";
            appendJsonNumber(out, line.bounds.x());
            out += ',';
            appendJsonNumber(out, line.bounds.y());
            out += "],[";
            appendJsonNumber(out, line.bounds.width());
            out += ',';
            appendJsonNumber(out, line.bounds.height());
            out += "]]}";
        }
        out += "]}";
    }
    return out;
}

} // namespace

QByteArray PDFLayout::toJson() const
{
    // A book's pages are written, and then copied into place, in runs on the extraction's threads:
    // on one thread they take a good part of a second between the extraction and the reading being
    // shown.
    const auto pageCount = static_cast<qint64>(pages.size());
    const qint64 runCount
        = std::clamp<qint64>(pageCount / minimumPagesPerJsonRun, 1, std::max(1, QThread::idealThreadCount()));
    const auto eachRun = [&](const std::function<void(size_t run)>& work) {
        if (runCount == 1) {
            work(0);
            return;
        }
        eachOnExtractionPool(runCount, [&](qint64 run) { work(static_cast<size_t>(run)); });
    };
    std::vector<QByteArray> runs(static_cast<size_t>(runCount));
    eachRun([&](size_t run) {
        const auto index = static_cast<qint64>(run);
        runs[run] = pagesJson(pages, static_cast<size_t>(pageCount * index / runCount),
            static_cast<size_t>(pageCount * (index + 1) / runCount));
    });

    const QByteArray head = "{\"pages\":[";
    QByteArray tail = "],\"runningLines\":[";
    bool first = true;
    for (const auto& [id, edge] : runningLines) {
        if (!first)
            tail += ',';
        first = false;
        appendLineID(tail, id);
        tail += ',';
        appendJsonString(tail, pdfPageEdgeName(edge));
    }
    tail += "],\"lineEndHyphens\":{";
    first = true;
    for (const auto& [key, drop] : lineEndHyphens) {
        if (!first)
            tail += ',';
        first = false;
        appendJsonString(tail, key);
        tail += drop ? ":true" : ":false";
    }
    tail += "}}";

    std::vector<qsizetype> at(runs.size() + 1, head.size()); // where each run goes
    for (size_t run = 0; run < runs.size(); ++run)
        at[run + 1] = at[run] + runs[run].size();
    QByteArray out(at.back() + tail.size(), Qt::Uninitialized);
    char* const data = out.data();
    std::memcpy(data, head.constData(), static_cast<size_t>(head.size()));
    std::memcpy(data + at.back(), tail.constData(), static_cast<size_t>(tail.size()));
    eachRun([&](size_t run) {
        std::memcpy(data + at[run], runs[run].constData(), static_cast<size_t>(runs[run].size()));
        runs[run] = QByteArray(); // held once only
    });
    return out;
}

PDFLayout PDFLayout::fromJson(const QByteArray& data)
{
    const QJsonObject root = json::parseObject(data);
    PDFLayout layout;
    const QJsonArray pages = json::requireArray(root, QStringLiteral("pages"));
    layout.pages.reserve(static_cast<size_t>(pages.size()));
    for (const QJsonValue& pageValue : pages) {
        const QJsonObject object = json::toObject(pageValue, u"page");
        Page page;
        page.text = json::requireString(object, QStringLiteral("text"));
        const QJsonArray lines = json::requireArray(object, QStringLiteral("lines"));
        page.lines.reserve(static_cast<size_t>(lines.size()));
        for (const QJsonValue& lineValue : lines)
            page.lines.push_back(decodeLine(lineValue, page.text.size()));
        layout.pages.push_back(std::move(page));
    }

    const QJsonArray running = json::requireArray(root, QStringLiteral("runningLines"));
    if (running.size() % 2 != 0)
        refuse(QStringLiteral("The running lines do not come in pairs."));
    for (qsizetype i = 0; i < running.size(); i += 2) {
        const QJsonObject idObject = json::toObject(running[i], u"running line id");
        const LineID id { json::requireInt64(idObject, QStringLiteral("page")),
            json::requireInt64(idObject, QStringLiteral("line")) };
        const PDFPageEdge edge = decodeEdge(running[i + 1]);
        if (id.page < 0 || id.page >= static_cast<qint64>(layout.pages.size()) || id.line < 0
            || id.line >= static_cast<qint64>(layout.pages[static_cast<size_t>(id.page)].lines.size()))
            refuse(QStringLiteral("A running line names no line of the layout."));
        layout.runningLines[id] = edge;
    }

    const QJsonObject hyphens = json::requireObject(root, QStringLiteral("lineEndHyphens"));
    for (auto it = hyphens.begin(); it != hyphens.end(); ++it)
        layout.lineEndHyphens[it.key()] = json::toBool(it.value(), it.key());
    return layout;
}

} // namespace lectoria
