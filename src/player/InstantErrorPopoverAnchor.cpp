/*
 * Opens, places and closes an error bubble as the pointer enters and leaves the widget. m_bubble
 * is the whole open state: showBubble sets it, closeBubble clears it, and the other handlers check
 * it first. The message outlives the bubble, so a text set while none is open is kept for the next
 * time the pointer enters.
 */
#include "player/InstantErrorPopoverAnchor.h"

#include "player/ErrorPopoverContent.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace lectoria {

InstantErrorPopoverAnchor::InstantErrorPopoverAnchor(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

InstantErrorPopoverAnchor::~InstantErrorPopoverAnchor()
{
    closeBubble();
}

void InstantErrorPopoverAnchor::setMessage(const QString& message)
{
    m_message = message;
    if (!m_bubble)
        return;
    // An open bubble always shows the current text, and never an empty one.
    if (message.isEmpty()) {
        closeBubble();
        return;
    }
    // The new text can change the bubble's size, so its position is worked out again afterwards.
    m_bubble->setMessage(message);
    placeBubble();
}

void InstantErrorPopoverAnchor::setOnDismiss(std::function<void()> onDismiss)
{
    m_onDismiss = std::move(onDismiss);
}

ErrorPopoverContent* InstantErrorPopoverAnchor::bubble() const
{
    return m_bubble && m_bubble->isVisible() ? m_bubble.data() : nullptr;
}

// QRect's right and bottom are the last pixel inside, hence the + 1 terms. An anchor at (100,
// 500), 44 by 44, with a 200 by 50 bubble gives x = 121 + 1 - 100 = 22 and y = 500 - 6 - 50 = 444;
// with no room above, y = 543 + 1 + 6 = 550.
QPoint InstantErrorPopoverAnchor::bubblePosition(const QRect& anchor, QSize size, const QRect& screen)
{
    int x = anchor.center().x() + 1 - size.width() / 2;
    int y = anchor.top() - bubbleGap - size.height();
    if (screen.isValid()) {
        if (y < screen.top())
            y = anchor.bottom() + 1 + bubbleGap;
        // The left limit is applied last, so a bubble wider than the screen keeps its left edge
        // visible.
        x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    }
    return { x, y };
}

void InstantErrorPopoverAnchor::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_message.isEmpty() || bubble())
        return;
    showBubble();
}

void InstantErrorPopoverAnchor::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    closeBubble();
}

void InstantErrorPopoverAnchor::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go on to the base class, which ignores them and so lets them reach the parent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    closeBubble();
    // Copied first: dismissing may remove the anchor.
    const std::function<void()> onDismiss = m_onDismiss;
    if (onDismiss)
        onDismiss();
}

// Accepted so that the release does not travel on to the parent, which never saw the left press.
void InstantErrorPopoverAnchor::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void InstantErrorPopoverAnchor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    closeBubble();
}

// The bubble is a separate window and does not follow its parent, so an open one is placed anew.
void InstantErrorPopoverAnchor::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_bubble)
        placeBubble();
}

bool InstantErrorPopoverAnchor::event(QEvent* event)
{
    // Taken out of its window: the bubble has nothing left to point at.
    if (event->type() == QEvent::ParentChange)
        closeBubble();
    return QWidget::event(event);
}

void InstantErrorPopoverAnchor::showBubble()
{
    closeBubble();
    // A window of its own above every other, which the pointer passes through, so that hovering
    // and clicking stay with the anchor; a child of the anchor, so it never outlives it.
    auto* bubble = new ErrorPopoverContent(m_message, this);
    bubble->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
        | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    bubble->setAttribute(Qt::WA_ShowWithoutActivating);
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    bubble->setAttribute(Qt::WA_TranslucentBackground);
    bubble->setAccessibleName(QStringLiteral("Error"));
    m_bubble = bubble;
    // Placed before it is shown, so it does not appear elsewhere first.
    placeBubble();
    bubble->show();
}

void InstantErrorPopoverAnchor::placeBubble()
{
    if (!m_bubble)
        return;
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    // The anchor's centre picks the screen; if it lies on none, the widget's own screen is used.
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = this->screen();
    m_bubble->adjustSize();
    m_bubble->move(bubblePosition(anchor, m_bubble->size(), screen ? screen->availableGeometry() : QRect()));
}

void InstantErrorPopoverAnchor::closeBubble()
{
    if (!m_bubble)
        return;
    ErrorPopoverContent* bubble = m_bubble;
    // Cleared before hiding, so code that runs during hide() already finds no open bubble.
    // Deletion waits for the event loop because this is called from event handlers.
    m_bubble.clear();
    bubble->hide();
    bubble->deleteLater();
}

} // namespace lectoria
