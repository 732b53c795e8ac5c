/*
 * Lets tests control sleeping: requests are recorded, and each wait ends at once, on releaseAll()
 * or on cancellation.
 */
#include "FakeClock.h"

namespace lectoria::test {

QCoro::Task<void> FakeSleeper::sleep(std::chrono::nanoseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    m_requested.push_back(duration);
    SharedResult<void> done;
    // Cancellation completes the same result, so a held sleep wakes and then throws below without
    // moving the clock.
    const int subscription = token.subscribe([done]() mutable { done.setValue(); });
    if (m_holding)
        m_pending.push_back(done);
    else
        done.setValue();
    co_await done;
    token.unsubscribe(subscription);
    token.throwIfCancelled();
    if (m_clock)
        m_clock->advance(duration);
}

std::vector<double> FakeSleeper::requestedSeconds() const
{
    std::vector<double> seconds;
    for (auto d : m_requested)
        seconds.push_back(std::chrono::duration<double>(d).count());
    return seconds;
}

void FakeSleeper::releaseAll()
{
    // The list is emptied first, so sleeps begun by resumed code wait for the next release.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& done : pending)
        done.setValue();
}

} // namespace lectoria::test
