#include "documents/pdf/PDFWorkBudget.h"

namespace lectoria {

namespace {

// Reading the clock costs more than counting: it is read once in this much work.
constexpr qint64 workBetweenClockReadings = 256;
// What poppler has run between two calls of the abort callback.
constexpr qint64 operatorsBetweenAbortChecks = 11;

} // namespace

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

PDFPageWork::PDFPageWork(PDFWorkBudget* document, const PDFWorkLimits& limits, std::function<bool()> shouldAbort)
    : m_document(document)
    , m_workLeft(limits.workPerPage)
    , m_deadline(std::chrono::steady_clock::now() + limits.timePerPage)
    , m_shouldAbort(std::move(shouldAbort))
{
    if (m_document && m_document->isExceeded())
        m_exceeded = true;
}

void PDFPageWork::exceed()
{
    m_exceeded = true;
    if (m_document)
        m_document->markExceeded();
}

bool PDFPageWork::spend(qint64 units)
{
    if (m_exceeded || m_aborted)
        return true;
    m_workLeft -= units;
    if (m_workLeft < 0) {
        exceed();
        return true;
    }
    m_untilClock -= units;
    if (m_untilClock > 0)
        return false;
    m_untilClock = workBetweenClockReadings;
    return shouldStop();
}

bool PDFPageWork::shouldStop()
{
    if (m_exceeded || m_aborted)
        return true;
    if ((m_document && m_document->isPastDeadline()) || std::chrono::steady_clock::now() > m_deadline) {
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
