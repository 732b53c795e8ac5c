#pragma once

#include "base/async/Clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

// Moves a scrolling view to a point at once, or over 0.24 s eased by smoothstep, one scroll per
// display frame. At most one animation runs; a new request or `stop()` ends it where it stands, and
// the next one starts from there. The caller gives a destination that its view allows. The view is
// watched, not owned: once it is gone, frames move nothing and the animation still ends on time.
class SmoothScroller : public QObject {
    Q_OBJECT
public:
    static constexpr double duration = 0.24; // seconds, whatever the distance

    using Position = std::function<QPointF()>;
    using Move = std::function<void(QPointF)>;

    // `view` guards the two functions: they are not called once it is destroyed.
    SmoothScroller(QObject* view, Position position, Move move, const Clock& clock = BootClock::shared(),
        QObject* parent = nullptr);
    ~SmoothScroller() override;

    void scroll(QPointF to, bool animated);
    void stop();
    bool isAnimating() const { return m_animation.has_value(); }
    // Where the running animation goes.
    std::optional<QPointF> destination() const;

    // One frame: moves to where the animation stands now. Frames drive it; tests call it by hand.
    void step();

    // The eased fraction of the way at time fraction t (smoothstep).
    static double eased(double t) { return t * t * (3 - 2 * t); }

private:
    class FrameTicker;
    struct Animation {
        QPointF from;
        QPointF to;
        std::chrono::nanoseconds start;
    };

    QPointer<QObject> m_view;
    Position m_position;
    Move m_move;
    const Clock& m_clock;
    std::optional<Animation> m_animation;
    std::unique_ptr<FrameTicker> m_ticker;
};

} // namespace lectoria
