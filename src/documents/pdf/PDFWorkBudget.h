#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>

namespace lectoria {

// How much work drawing a PDF may take. Poppler runs a page's content and every form it draws without
// a bound of its own: a few kilobytes of forms that each draw the next one twice never end. Work is
// what reaches the output (a character, a path painted, an image, a state saved, which every form
// drawn does) and every few operators poppler runs in between.
struct PDFWorkLimits {
    // Some forty times the work of a dense page of small print.
    qint64 workPerPage = 4'000'000;
    // A dense page takes about a second; the import and the view take no page longer than this.
    std::chrono::milliseconds timePerPage { 8'000 };
    // Beyond this an import stops: some 20,000 ordinary pages on two cores.
    std::chrono::milliseconds timePerDocument { 180'000 };
    // An import reads a file up to this size into memory once for all its threads; each reads a
    // larger one (scanned pages, of which drawing the text reads little) from disk.
    qint64 bytesInMemory = 64 * 1024 * 1024;

    static PDFWorkLimits standard() { return {}; }
};

// The work of one document, shared by every thread that draws its pages: once one page goes beyond
// its bounds, or the document beyond its time, every page stops.
class PDFWorkBudget {
public:
    explicit PDFWorkBudget(const PDFWorkLimits& limits = PDFWorkLimits::standard());

    const PDFWorkLimits& limits() const { return m_limits; }
    bool isExceeded() const { return m_exceeded.load(std::memory_order_relaxed); }
    void markExceeded() { m_exceeded.store(true, std::memory_order_relaxed); }
    // Whether the document's time is up (and so the budget exceeded).
    bool isPastDeadline();

private:
    PDFWorkLimits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    std::atomic<bool> m_exceeded { false };
};

// The work of drawing one page: counted by the output device, asked by poppler's abort callback.
class PDFPageWork {
public:
    // `document` may be null (a view's page has only its own bounds); `shouldAbort` is the caller's own
    // reason to stop, such as a newer request, and does not count as going beyond a bound.
    PDFPageWork(PDFWorkBudget* document, const PDFWorkLimits& limits, std::function<bool()> shouldAbort = {});

    // Counts `units` of work; true once the page must stop drawing.
    bool spend(qint64 units = 1);
    // Looks at the time and the caller as well; true once the page must stop drawing.
    bool shouldStop();
    // The page went beyond its work or time, or its document did.
    bool isExceeded() const { return m_exceeded; }

    // For poppler's abort callback, with the work as its data: poppler asks it every eleven operators.
    static bool abortCallback(void* work);

private:
    void exceed();

    PDFWorkBudget* m_document;
    qint64 m_workLeft;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<bool()> m_shouldAbort;
    qint64 m_untilClock = 0;
    bool m_exceeded = false;
    bool m_aborted = false;
};

} // namespace lectoria
