#include "windows/MiniPlayerPanel.h"

#include "platform/x11/X11WindowHints.h"
#include "ui/kit/WindowMove.h"
#include "windows/MiniPlayerPanelController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace lectoria {

MiniPlayerPanel::MiniPlayerPanel(QWidget* parent)
    // Not focused by a click: the application the user works in keeps its focus, its selection and
    // its keys whichever control is pressed.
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

void MiniPlayerPanel::takeKeyboard()
{
    QWindow* window = windowHandle();
    if (!window)
        return;
    // On the native window only: the widget's own flags would hide and show it again.
    window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    window->requestActivate();
}

bool MiniPlayerPanel::acceptsKeyboard() const
{
    const QWindow* window = windowHandle();
    return window && !(window->flags() & Qt::WindowDoesNotAcceptFocus);
}

void MiniPlayerPanel::giveUpKeyboard()
{
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
}

bool MiniPlayerPanel::event(QEvent* event)
{
    // Once the user has left the panel, a click must again leave their application focused.
    if (event->type() == QEvent::WindowDeactivate)
        giveUpKeyboard();
    return QWidget::event(event);
}

void MiniPlayerPanel::showEvent(QShowEvent* event)
{
    QWindow* window = windowHandle();
    // Sent before the window is mapped, which is when the window manager reads these hints.
    if (!event->spontaneous() && window) {
        X11WindowHints::prepareFloatingPanel(*window);
        // Shown in place of a window of Lectoria the user is in (the main window turning into the
        // panel): the keyboard goes with it. Shown while another application is in front (after a
        // capture): that application keeps it.
        QWindow* focused = QGuiApplication::focusWindow();
        if (focused && focused != window)
            takeKeyboard();
    }
    QWidget::showEvent(event);
}

void MiniPlayerPanel::hideEvent(QHideEvent* event)
{
    giveUpKeyboard();
    QWidget::hideEvent(event);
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
