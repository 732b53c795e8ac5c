#pragma once

#include <QCoroTask>

#include <chrono>

namespace lectoria {

// Whether this process may read other applications' selections: the session's accessibility bus is
// reachable and the desktop has accessibility turned on (org.a11y.Status.IsEnabled on the session
// bus). Toolkits only put their applications on the accessibility bus while it is on.
class AccessibilityStatus {
public:
    static constexpr std::chrono::milliseconds defaultTimeout { 2000 };

    static QCoro::Task<bool> isTrusted(std::chrono::milliseconds timeout = defaultTimeout);
    // Whether the desktop has accessibility on; false when the session bus does not say.
    static QCoro::Task<bool> isEnabled(std::chrono::milliseconds timeout = defaultTimeout);
    // Turns accessibility on (or off) for the session; false when the session bus refused.
    static QCoro::Task<bool> setEnabled(bool enabled, std::chrono::milliseconds timeout = defaultTimeout);
};

} // namespace lectoria
