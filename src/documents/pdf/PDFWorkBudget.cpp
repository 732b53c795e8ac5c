#include "documents/pdf/PDFWorkBudget.h"

#include <algorithm>

namespace lectoria {

namespace {

// Reading the clock costs more than counting: it is read once in this much work, and the page's work
// is handed to its document as often.
constexpr qint64 workBetweenClockReadings = 256;
// What poppler has run between two calls of the abort callback.
constexpr qint64 operatorsBetweenAbortChecks = 11;

} // namespace

PDFWorkLimits PDFWorkLimits::divided(qint64 divisor)
{
    PDFWorkLimits limits;
    limits.workPerPage /= divisor;
    limits.workPerDocument /= divisor;
    return limits;
}

PDFWorkBudget::PDFWorkBudget(const PDFWorkLimits& limits)
    : m_limits(limits)
    , m_deadline(std::chrono::steady_clock::now() + limits.timePerDocument)
{
}

bool PDFWorkBudget::isPastDeadline()
{
    if (!isExceeded() && std::chrono::steady_clock::now() > m_deadline)
        markExceeded();
    return isExceeded();
}

bool PDFWorkBudget::addWork(qint64 units)
{
    if (m_work.fetch_add(units, std::memory_order_relaxed) + units > m_limits.workPerDocument)
        markExceeded();
    return isExceeded();
}

bool PDFWorkBudget::addPageBeyondBounds()
{
    if (m_pagesBeyondBounds.fetch_add(1, std::memory_order_relaxed) + 1 > m_limits.pagesBeyondBounds)
        markExceeded();
    return isExceeded();
}

PDFPageWork::PDFPageWork(PDFWorkBudget* document, const PDFWorkLimits& limits, std::function<bool()> shouldAbort)
    : m_document(document)
    , m_limit(limits.workPerPage)
    , m_deadline(std::chrono::steady_clock::now() + limits.timePerPage)
    , m_shouldAbort(std::move(shouldAbort))
{
    if (m_document && m_document->isExceeded())
        m_exceeded = true;
}

PDFPageWork::~PDFPageWork()
{
    handOver();
}

void PDFPageWork::handOver()
{
    // A page counts toward its document up to its own bound, so that the document's total does not
    // depend on how far past it a page ran before it stopped.
    const qint64 counted = std::min(m_spent, m_limit);
    if (m_document && counted > m_handedOver) {
        m_document->addWork(counted - m_handedOver);
        m_handedOver = counted;
    }
}

void PDFPageWork::exceed()
{
    if (m_exceeded)
        return;
    m_exceeded = true;
    if (m_document)
        m_document->addPageBeyondBounds();
}

bool PDFPageWork::spend(qint64 units)
{
    if (m_exceeded || m_aborted)
        return true;
    m_spent += units;
    if (m_spent > m_limit) {
        exceed();
        return true;
    }
    m_untilClock -= units;
    if (m_untilClock > 0)
        return false;
    m_untilClock = workBetweenClockReadings;
    handOver();
    return shouldStop();
}

bool PDFPageWork::spendMeasured(double units)
{
    if (!(units < double(m_limit)))
        return spend(m_limit + 1);
    return spend(std::max<qint64>(0, qint64(units)));
}

bool PDFPageWork::shouldStop()
{
    if (m_exceeded || m_aborted)
        return true;
    if (m_document && m_document->isPastDeadline()) {
        // The document is refused: this page stops with it, without counting as one left out.
        m_exceeded = true;
        return true;
    }
    if (std::chrono::steady_clock::now() > m_deadline) {
        exceed();
        return true;
    }
    if (m_shouldAbort && m_shouldAbort()) {
        m_aborted = true;
        return true;
    }
    return false;
}

bool PDFPageWork::abortCallback(void* work)
{
    // A stop is asked again at every level of forms the drawing is inside, so each one ends. The
    // clock and the caller are looked at as spend() looks at them: reading the clock at every call
    // cost a twentieth of an import.
    return static_cast<PDFPageWork*>(work)->spend(operatorsBetweenAbortChecks);
}

} // namespace lectoria
