#pragma once

#include <chrono>

namespace lectoria {

// Whether Lectoria may read other applications' selections: the session's accessibility bus is
// reachable and turned on. Asking with the prompt turns it on.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    // Without prompting.
    virtual bool isTrusted() = 0;
    // Turns the accessibility bus on when it is off, then answers as `isTrusted`.
    virtual bool requestTrust() = 0;
};

// The session's accessibility bus (org.a11y.Bus, its org.a11y.Status.IsEnabled property), asked with
// a short timeout so a missing bus costs the menu little.
class DesktopAccessibilityTrust final : public AccessibilityTrust {
public:
    static constexpr std::chrono::milliseconds callTimeout { 500 };

    bool isTrusted() override;
    bool requestTrust() override;
};

} // namespace lectoria
