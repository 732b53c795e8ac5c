#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <functional>

namespace lectoria {

// How much work drawing a PDF may take. Poppler runs a page's content, every form, pattern cell and
// glyph procedure it draws, without a bound of its own: a few kilobytes that draw the same content
// again and again never end. Work is counted, not timed, so that a page is drawn or left out the same
// on every machine: every few operators poppler runs, what reaches the output (a character, a path
// painted, by the pixels it covers when it is drawn, an image by the pixels it decodes, a shading by
// its pixels and the cost of its function) and every form, pattern cell and group entered.
struct PDFWorkLimits {
    // Some forty times the work of a dense page of small print: a second or two of a core.
    qint64 workPerPage = 4'000'000;
    // The work of every page together, each counted up to its own bound, beyond which the document
    // is refused: some 20,000 pages of small print.
    qint64 workPerDocument = 2'000'000'000;
    // Pages past their bound beyond which the document is refused rather than read without them.
    qint64 pagesBeyondBounds = 16;
    // Last guards only, far above what any real page or document takes on a slow, busy machine.
    std::chrono::milliseconds timePerPage { 120'000 };
    std::chrono::milliseconds timePerDocument { 3'600'000 };
    // An import reads a file up to this size into memory once for all its threads; each reads a
    // larger one (scanned pages, of which drawing the text reads little) from disk.
    qint64 bytesInMemory = 64 * 1024 * 1024;

    static PDFWorkLimits standard() { return {}; }
    // The standard bounds of work divided by `divisor` (the guards of time kept), for checking that
    // real documents stay well within them.
    static PDFWorkLimits divided(qint64 divisor);
};

// The work of one document, shared by every thread that draws its pages. A page past its bound is
// left out; once too many are, or the pages together go past the document's bound, or its time is up,
// the document is past its bound and every page stops.
class PDFWorkBudget {
public:
    explicit PDFWorkBudget(const PDFWorkLimits& limits = PDFWorkLimits::standard());

    const PDFWorkLimits& limits() const { return m_limits; }
    bool isExceeded() const { return m_exceeded.load(std::memory_order_relaxed); }
    void markExceeded() { m_exceeded.store(true, std::memory_order_relaxed); }
    // Whether the document's time is up (and so the budget exceeded).
    bool isPastDeadline();
    // Adds the work of a page; true once the document is past its bound.
    bool addWork(qint64 units);
    // A page went past its own bound; true once the document is past its bound.
    bool addPageBeyondBounds();
    qint64 work() const { return m_work.load(std::memory_order_relaxed); }
    qint64 pagesBeyondBounds() const { return m_pagesBeyondBounds.load(std::memory_order_relaxed); }

private:
    PDFWorkLimits m_limits;
    std::chrono::steady_clock::time_point m_deadline;
    std::atomic<qint64> m_work { 0 };
    std::atomic<qint64> m_pagesBeyondBounds { 0 };
    std::atomic<bool> m_exceeded { false };
};

// The work of drawing one page: counted by the output device, asked by poppler's abort callback.
class PDFPageWork {
public:
    // `document` may be null (a view's page has only its own bounds); `shouldAbort` is the caller's own
    // reason to stop, such as a newer request, and does not count as going beyond a bound.
    PDFPageWork(PDFWorkBudget* document, const PDFWorkLimits& limits, std::function<bool()> shouldAbort = {});
    ~PDFPageWork();
    PDFPageWork(const PDFPageWork&) = delete;
    PDFPageWork& operator=(const PDFPageWork&) = delete;

    // Counts `units` of work; true once the page must stop drawing.
    bool spend(qint64 units = 1);
    // The same for work given as a real number (pixels over a rate), which may be past any integer.
    bool spendMeasured(double units);
    // Looks at the time and the caller as well; true once the page must stop drawing.
    bool shouldStop();
    // The page went beyond its work or time, or its document did.
    bool isExceeded() const { return m_exceeded; }
    // The caller asked the drawing to stop.
    bool isAborted() const { return m_aborted; }
    qint64 spent() const { return m_spent; }

    // For poppler's abort callback, with the work as its data: poppler asks it every eleven operators.
    static bool abortCallback(void* work);

private:
    void exceed();
    void handOver();

    PDFWorkBudget* m_document;
    qint64 m_limit;
    qint64 m_spent = 0;
    qint64 m_handedOver = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<bool()> m_shouldAbort;
    qint64 m_untilClock = 0;
    bool m_exceeded = false;
    bool m_aborted = false;
};

} // namespace lectoria
