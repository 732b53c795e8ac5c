/*
 * Passes ownership of one global flag between guards through m_owns, so just the current owner's
 * end() or destruction clears it.
 */
#include "app/CaptureInProgressGuard.h"

#include <utility>

namespace lectoria {

std::optional<CaptureInProgressGuard> CaptureInProgressGuard::begin()
{
    if (isCaptureInProgress)
        return std::nullopt;
    isCaptureInProgress = true;
    return CaptureInProgressGuard();
}

CaptureInProgressGuard::CaptureInProgressGuard(CaptureInProgressGuard&& other) noexcept
    : m_owns(std::exchange(other.m_owns, false))
{
}

CaptureInProgressGuard& CaptureInProgressGuard::operator=(CaptureInProgressGuard&& other) noexcept
{
    if (this != &other) {
        // Let go first: overwriting m_owns alone could leave the flag set with no guard left to
        // clear it.
        end();
        m_owns = std::exchange(other.m_owns, false);
    }
    return *this;
}

CaptureInProgressGuard::~CaptureInProgressGuard()
{
    end();
}

void CaptureInProgressGuard::end()
{
    if (std::exchange(m_owns, false))
        isCaptureInProgress = false;
}

} // namespace lectoria
