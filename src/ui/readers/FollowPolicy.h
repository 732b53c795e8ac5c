#pragma once

#include "base/async/Clock.h"

#include <QRectF>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace lectoria {

// How a reader follows the spoken word, shared by the text, PDF and paged readers; each gives its
// own geometry. It holds what the rules remember between updates (the follow pause, the last jump
// request, the opening offset not yet applied, the last visibility and text-below reports) and
// decides; the reader scrolls and reports. Document coordinates grow downwards. The pause runs on a
// monotonic clock, so a change of the wall clock cannot stretch it.
class FollowPolicy {
public:
    static constexpr double comfortTop = 0.18;
    static constexpr double comfortBottom = 0.70;
    static constexpr double readingLine = 0.38;
    static constexpr double smallestScroll = 0.5;
    static constexpr std::chrono::seconds pauseLength { 8 };

    explicit FollowPolicy(const Clock& clock = BootClock::shared());

    // Following on playback: playing with the setting on, not paused by the user, a spoken range to
    // follow and nothing blocking it (the text reader's find bar).
    bool shouldFollow(bool isPlaying, bool followsPlayback, bool hasSpokenRange, bool blocked = false) const;

    // Whether the word lies outside the band from 18 % to 70 % of the visible height (so it must be
    // followed); never for an empty visible area.
    static bool isOutsideComfortBand(const QRectF& word, const QRectF& visible);
    // The same with the word's top and bottom as fractions of the visible height from its top.
    static bool isOutsideComfortBand(double topFraction, double bottomFraction);

    // The scroll position that puts the word's middle 0.38 of the clip height below the top,
    // clamped to [0, max(0, documentHeight − clipHeight)]; none for a clip height of 0 or less.
    static std::optional<double> readingLineTarget(const QRectF& word, double clipHeight, double documentHeight);

    struct Scroll {
        double y;
        bool animated;
        bool operator==(const Scroll&) const = default;
    };
    // Moves under half a point are dropped; moves of more than one clip height are never animated.
    static std::optional<Scroll> scrollTo(double target, double currentY, double clipHeight, bool animate);

    // The user scrolled or navigated: no following for eight seconds.
    void suspend();
    // A new document or a jump request ends the pause.
    void clearSuspension();
    bool isSuspended() const;
    std::optional<std::chrono::nanoseconds> suspendedUntil() const { return m_suspendedUntil; }

    // A jump request counter: true (and the pause cleared) when it differs from the last one seen.
    bool takeJumpRequest(qint64 jumpRequest);
    // Takes a counter as seen without acting on it.
    void noteJumpRequest(qint64 jumpRequest) { m_lastJumpRequest = jumpRequest; }
    qint64 lastJumpRequest() const { return m_lastJumpRequest; }

    // Whether the word meets the visible area; a missing word counts as visible.
    static bool isWordVisible(const std::optional<QRectF>& word, const QRectF& visible);
    // Stores a visibility; true when it changed, so the reader reports it.
    bool noteSpokenWordVisible(bool visible);
    bool isSpokenWordVisible() const { return m_isSpokenWordVisible; }
    // Stores whether text continues below; true when it changed.
    bool noteTextBelow(bool textBelow);
    bool hasTextBelow() const { return m_hasTextBelow; }

    // The opening offset waits until the reader has a width.
    void setPendingOffset(std::optional<qint64> offset) { m_pendingOffset = offset; }
    std::optional<qint64> pendingOffset() const { return m_pendingOffset; }
    // The pending offset once the reader has a width (and it is cleared), else none.
    std::optional<qint64> takePendingOffset(bool hasWidth);
    // An opening offset of 0 or less, or at or past the end, opens at the top.
    static bool opensAtTop(qint64 offset, qint64 textLength) { return offset <= 0 || offset >= textLength; }

private:
    const Clock& m_clock;
    std::optional<std::chrono::nanoseconds> m_suspendedUntil;
    qint64 m_lastJumpRequest = 0;
    std::optional<qint64> m_pendingOffset;
    bool m_isSpokenWordVisible = true;
    bool m_hasTextBelow = false;
};

} // namespace lectoria
