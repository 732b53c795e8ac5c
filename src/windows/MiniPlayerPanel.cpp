#include "windows/MiniPlayerPanel.h"

#include "platform/x11/X11WindowHints.h"
#include "ui/kit/WindowMove.h"
#include "windows/MiniPlayerPanelController.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace lectoria {

MiniPlayerPanel::MiniPlayerPanel(QWidget* parent)
    // Never takes the focus, not even from a click: the application the user works in keeps its
    // focus and its selection while the panel's controls (Read above all) are used.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    // Before the native window exists: translucency picks its visual.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel is never the active window, yet its buttons explain themselves.
    setAttribute(Qt::WA_AlwaysShowToolTips);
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
    startWindowMove(*this, *event);
}

} // namespace lectoria
