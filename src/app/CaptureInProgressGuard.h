#pragma once

#include <optional>

namespace lectoria {

// Set while a capture of another application's selection runs; the hot key, the menu-bar item and the
// mini player's Read button drop their request while it is set. GUI thread only. Set and cleared
// through CaptureInProgressGuard, so that no path can leave it set.
inline bool isCaptureInProgress = false;

// Owns isCaptureInProgress for one capture: the flag is cleared by `end()` or, at the latest, when the
// guard is destroyed, so an exception, an early return or a destroyed owner (a coroutine frame, a
// flow object) clears it too. Move-only; hand it to a coroutine as a named value moved in.
class CaptureInProgressGuard {
public:
    // Sets the flag and returns its guard; none while a capture runs (the caller drops the request).
    [[nodiscard]] static std::optional<CaptureInProgressGuard> begin();

    CaptureInProgressGuard(CaptureInProgressGuard&& other) noexcept;
    CaptureInProgressGuard& operator=(CaptureInProgressGuard&& other) noexcept;
    CaptureInProgressGuard(const CaptureInProgressGuard&) = delete;
    CaptureInProgressGuard& operator=(const CaptureInProgressGuard&) = delete;
    ~CaptureInProgressGuard();

    // Clears the flag now; afterwards the guard no longer touches it, even when a new capture has begun.
    void end();

private:
    CaptureInProgressGuard() = default;

    bool m_owns = true;
};

} // namespace lectoria
