/*
 * Decides when and where a reader scrolls, without touching a widget. The static functions are
 * plain geometry on the values passed in; the others keep a little state between calls. The note
 * and take functions change that state as they answer, so a caller must act on the result at once:
 * asking again gives a different answer.
 */
#include "ui/readers/FollowPolicy.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lectoria {

FollowPolicy::FollowPolicy(const Clock& clock)
    : m_clock(clock)
{
}

bool FollowPolicy::shouldFollow(bool isPlaying, bool followsPlayback, bool hasSpokenRange, bool blocked) const
{
    return isPlaying && followsPlayback && !isSuspended() && hasSpokenRange && !blocked;
}

bool FollowPolicy::isOutsideComfortBand(const QRectF& word, const QRectF& visible)
{
    const double v = visible.height();
    if (v <= 0)
        return false;
    return word.top() < visible.top() + comfortTop * v || word.bottom() > visible.top() + comfortBottom * v;
}

bool FollowPolicy::isOutsideComfortBand(double topFraction, double bottomFraction)
{
    return topFraction < comfortTop || bottomFraction > comfortBottom;
}

std::optional<double> FollowPolicy::readingLineTarget(const QRectF& word, double clipHeight, double documentHeight)
{
    if (clipHeight <= 0)
        return std::nullopt;
    const double target = word.center().y() - readingLine * clipHeight;
    // For a clip height of 800, a middle at 1610 gives 1306, while one at 100 gives −204 and
    // becomes 0. The inner max keeps the upper limit from falling below the lower one, which
    // std::clamp does not allow.
    return std::clamp(target, 0.0, std::max(0.0, documentHeight - clipHeight));
}

std::optional<FollowPolicy::Scroll> FollowPolicy::scrollTo(
    double target, double currentY, double clipHeight, bool animate)
{
    const double dy = std::abs(target - currentY);
    if (dy < smallestScroll)
        return std::nullopt;
    // A move of exactly one clip height may still be animated.
    return Scroll { target, animate && dy <= clipHeight };
}

void FollowPolicy::suspend()
{
    // Counted from now on each call, so continued scrolling keeps pushing the end of the pause
    // back.
    m_suspendedUntil = m_clock.now() + std::chrono::duration_cast<std::chrono::nanoseconds>(pauseLength);
}

void FollowPolicy::clearSuspension()
{
    m_suspendedUntil.reset();
}

bool FollowPolicy::isSuspended() const
{
    // An expired pause is simply ignored.
    return m_suspendedUntil && m_clock.now() < *m_suspendedUntil;
}

bool FollowPolicy::takeJumpRequest(qint64 jumpRequest)
{
    if (jumpRequest == m_lastJumpRequest)
        return false;
    m_lastJumpRequest = jumpRequest;
    m_suspendedUntil.reset();
    return true;
}

bool FollowPolicy::isWordVisible(const std::optional<QRectF>& word, const QRectF& visible)
{
    if (!word)
        return true;
    // A zero-width rectangle (a caret) still counts when it lies inside.
    return word->top() < visible.bottom() && word->bottom() > visible.top() && word->left() <= visible.right()
        && word->right() >= visible.left();
}

bool FollowPolicy::noteSpokenWordVisible(bool visible)
{
    if (visible == m_isSpokenWordVisible)
        return false;
    m_isSpokenWordVisible = visible;
    return true;
}

bool FollowPolicy::noteTextBelow(bool textBelow)
{
    if (textBelow == m_hasTextBelow)
        return false;
    m_hasTextBelow = textBelow;
    return true;
}

std::optional<qint64> FollowPolicy::takePendingOffset(bool hasWidth)
{
    if (!m_pendingOffset || !hasWidth)
        return std::nullopt;
    // Returned and cleared in one step, so the document is positioned only once; without a width
    // it stays stored.
    return std::exchange(m_pendingOffset, std::nullopt);
}

} // namespace lectoria
