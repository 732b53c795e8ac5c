#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace lectoria {

// Whether Lectoria may read other applications' selections: the desktop's assistive technologies
// (its accessibility bus) are turned on. Turning them on is the user's choice, asked each time.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    // Without asking.
    virtual bool isTrusted() = 0;
    // When not trusted, asks the user whether to turn the assistive technologies on and does so only
    // on their yes; then answers as `isTrusted`.
    virtual QCoro::Task<bool> requestTrust() = 0;

    // Runs on the GUI thread when a request turned the trust on, whoever asked: what shows the trust
    // (the settings row, the error line) follows at once rather than on the next read.
    std::function<void()> onGranted;
};

// The session's accessibility bus (org.a11y.Bus, its org.a11y.Status.IsEnabled property), asked with
// a short timeout so a missing bus costs the menu little. Turning it on sets the desktop's
// toolkit-accessibility setting, which stays on for later sessions.
class DesktopAccessibilityTrust final : public AccessibilityTrust {
public:
    // The question put to the user; true to turn the assistive technologies on.
    using Consent = std::function<QCoro::Task<bool>()>;

    static constexpr std::chrono::milliseconds callTimeout { 500 };

    // Without `consent` nothing is ever turned on.
    explicit DesktopAccessibilityTrust(Consent consent);

    bool isTrusted() override;
    QCoro::Task<bool> requestTrust() override;

private:
    Consent m_consent;
};

} // namespace lectoria
