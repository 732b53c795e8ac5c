#pragma once

#include <chrono>

namespace lectoria {

// A monotonic clock. The real one keeps counting while the machine sleeps, so back-off waits
// measured on it end on time after a suspend.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
};

class BootClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override;
    static BootClock& shared();
};

} // namespace lectoria
