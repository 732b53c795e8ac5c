#include "player/MouseDownActionOverlay.h"

#include <QMouseEvent>

namespace lectoria {

MouseDownActionOverlay::MouseDownActionOverlay(std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
}

void MouseDownActionOverlay::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

void MouseDownActionOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Copied first: the action may replace it (or delete the overlay).
    const std::function<void()> action = m_action;
    if (action)
        action();
}

void MouseDownActionOverlay::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void MouseDownActionOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

// The second press of a quick double click has come as a press already; the double click that
// follows it is not another one.
void MouseDownActionOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace lectoria
