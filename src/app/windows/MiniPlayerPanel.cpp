/*
 * Runs a frameless window that the user drags by its background and that reports moves and closing
 * through two optional callbacks. A left press first asks the window system to carry out the move.
 * If that is declined, the press stores the pointer's offset, and later move events reposition the
 * window until the left button is released.
 */
#include "app/windows/MiniPlayerPanel.h"

#include "app/windows/MiniPlayerPanelController.h"
#include "platform/x11/X11WindowHints.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace lectoria {

MiniPlayerPanel::MiniPlayerPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Before the native window exists: translucency picks its visual.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Lectoria"));
    setFixedSize(MiniPlayerPanelController::panelSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void MiniPlayerPanel::setContent(QWidget* content)
{
    if (!content)
        return;
    // Reparenting makes the panel the owner, so the content is deleted with it.
    content->setParent(this);
    layout()->addWidget(content);
}

void MiniPlayerPanel::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, which is when the window manager reads these hints.
    if (!event->spontaneous() && windowHandle())
        X11WindowHints::prepareFloatingPanel(*windowHandle());
    QWidget::showEvent(event);
}

// Qt sends this for moves made by code as well as by the user, so onMoved runs for both.
void MiniPlayerPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (onMoved)
        onMoved();
}

void MiniPlayerPanel::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (onClosed)
        onClosed();
}

void MiniPlayerPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Once the system takes the drag no offset is stored, so mouseMoveEvent does not move the
    // window a second time.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // A press at (510, 320) with the frame at (500, 300) stores (10, 20); dragging to (530, 350)
    // then puts the frame at (520, 330).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MiniPlayerPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragOffset || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    move(event->globalPosition().toPoint() - *m_dragOffset);
    event->accept();
}

void MiniPlayerPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace lectoria
