/*
 * Scrolls a view through the two functions it was given, at once or in eased frames. scroll()
 * records the start point, the destination and the clock time, then starts the ticker, whose
 * frames call step(). Each step works out the position from the elapsed time instead of adding to
 * the last one, so late or dropped frames do not lengthen the animation.
 */
#include "ui/readers/SmoothScroller.h"

#include <QAbstractAnimation>

#include <algorithm>

namespace lectoria {

// Calls the scroller once per frame of Qt's animation driver while it runs.
class SmoothScroller::FrameTicker final : public QAbstractAnimation {
public:
    explicit FrameTicker(SmoothScroller* scroller)
        : m_scroller(scroller)
    {
    }
    // -1 means no fixed end to Qt; step() stops the ticker itself once the time is up.
    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { m_scroller->step(); }

private:
    SmoothScroller* m_scroller;
};

SmoothScroller::SmoothScroller(QObject* view, Position position, Move move, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_position(std::move(position))
    , m_move(std::move(move))
    , m_clock(clock)
    , m_ticker(std::make_unique<FrameTicker>(this))
{
}

SmoothScroller::~SmoothScroller()
{
    m_ticker->stop();
}

void SmoothScroller::scroll(QPointF to, bool animated)
{
    // Ends any running animation first, so the position read below is where that one had got to.
    stop();
    if (!m_view)
        return;
    if (!animated) {
        m_move(to);
        return;
    }
    m_animation = Animation { m_position(), to, m_clock.now() };
    m_ticker->start();
}

void SmoothScroller::stop()
{
    m_animation.reset();
    m_ticker->stop();
}

std::optional<QPointF> SmoothScroller::destination() const
{
    if (!m_animation)
        return std::nullopt;
    return m_animation->to;
}

void SmoothScroller::step()
{
    if (!m_animation) {
        m_ticker->stop();
        return;
    }
    const double elapsed = std::chrono::duration<double>(m_clock.now() - m_animation->start).count();
    // At 0.06 s, t is 0.25 and the eased fraction 0.15625, so a move from 0 to 400 stands at 62.5.
    const double t = std::clamp(elapsed / duration, 0.0, 1.0);
    if (m_view) {
        const double e = eased(t);
        // The last frame lands exactly on the destination.
        m_move(t >= 1 ? m_animation->to : m_animation->from + (m_animation->to - m_animation->from) * e);
    }
    if (t >= 1)
        stop();
}

} // namespace lectoria
