#pragma once

#include "base/async/CancellationToken.h"

#include <QCoroTask>

#include <chrono>

namespace lectoria {

// Suspends a coroutine for a duration. Throws CancellationError when the token fires first.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual QCoro::Task<void> sleep(std::chrono::nanoseconds duration, CancellationToken token = {}) = 0;
};

// Sleeps on the boot-time clock (counting across suspend), woken by a timer file descriptor on the
// calling thread's event loop.
class BootClockSleeper final : public Sleeper {
public:
    QCoro::Task<void> sleep(std::chrono::nanoseconds duration, CancellationToken token = {}) override;
    static BootClockSleeper& shared();
};

} // namespace lectoria
