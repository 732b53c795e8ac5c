#pragma once

#include "base/async/Clock.h"
#include "base/async/SharedResult.h"
#include "base/async/Sleeper.h"

#include <vector>

namespace lectoria::test {

// A clock that moves only when told.
class FakeClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override { return m_now; }
    void advance(std::chrono::nanoseconds by) { m_now += by; }

private:
    std::chrono::nanoseconds m_now { std::chrono::hours(1) };
};

// Records every requested sleep. By default a sleep ends at once (after one event-loop turn) and
// moves the fake clock on; with `setHolding(true)` sleeps wait until `releaseAll()`.
class FakeSleeper final : public Sleeper {
public:
    explicit FakeSleeper(FakeClock* clock = nullptr)
        : m_clock(clock)
    {
    }

    QCoro::Task<void> sleep(std::chrono::nanoseconds duration, CancellationToken token = {}) override;

    const std::vector<std::chrono::nanoseconds>& requested() const { return m_requested; }
    std::vector<double> requestedSeconds() const;
    void setHolding(bool holding) { m_holding = holding; }
    qsizetype pendingCount() const { return static_cast<qsizetype>(m_pending.size()); }
    void releaseAll();

private:
    FakeClock* m_clock;
    bool m_holding = false;
    std::vector<std::chrono::nanoseconds> m_requested;
    std::vector<SharedResult<void>> m_pending;
};

} // namespace lectoria::test
