/*
 * Hands a left press to a replaceable function that moves the window, and leaves the other buttons
 * to QWidget.
 */
#include "player/WindowDragArea.h"

#include "ui/kit/WindowMove.h"

#include <QMouseEvent>

namespace lectoria {

WindowDragArea::WindowDragArea(QWidget* parent)
    : QWidget(parent)
    , m_moveWindow(startWindowMove)
{
    setFocusPolicy(Qt::NoFocus);
}

void WindowDragArea::setMoveWindow(MoveWindow moveWindow)
{
    // An empty function brings the default back, since calling an empty std::function would throw.
    m_moveWindow = moveWindow ? std::move(moveWindow) : MoveWindow(startWindowMove);
}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    m_moveWindow(*this, *event);
}

} // namespace lectoria
