/*
 * Maps each window id to its factory and to the window it has open. The windows are held by
 * guarded pointers that turn null when a closed window deletes itself, so nothing here has to be
 * told of a close. openWindow notes the window asked for last in m_lastOpened, which
 * activateApplication tries first. An id has to be registered before it is opened, because an
 * unknown one is ignored.
 */
#include "shell/ApplicationWindows.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace lectoria {

ApplicationWindows::ApplicationWindows(QObject* parent)
    : QObject(parent)
{
}

ApplicationWindows::~ApplicationWindows()
{
    // The pointer of a closed window is null, and deleting null does nothing.
    for (auto& [id, entry] : m_windows)
        delete entry.window.data();
}

void ApplicationWindows::registerWindow(const QString& id, Factory factory)
{
    // Registering an id again replaces the factory and leaves an open window as it is.
    m_windows[id].factory = std::move(factory);
}

void ApplicationWindows::addApplicationActions(const QList<QAction*>& actions)
{
    for (QAction* action : actions) {
        m_actions.append(action);
        for (auto& [id, entry] : m_windows) {
            if (entry.window)
                entry.window->addAction(action);
        }
    }
}

QWidget* ApplicationWindows::window(const QString& id) const
{
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second.window.data();
}

void ApplicationWindows::openWindow(const QString& id)
{
    const auto found = m_windows.find(id);
    if (found == m_windows.end() || !found->second.factory)
        return;
    Entry& entry = found->second;
    if (entry.window) {
        m_lastOpened = entry.window;
        bringForward(*entry.window);
        return;
    }

    QWidget* window = entry.factory();
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    for (const QPointer<QAction>& action : std::as_const(m_actions)) {
        if (action)
            window->addAction(action);
    }
    entry.window = window;
    m_lastOpened = window;

    // Its own default size (adjustSize would cut it to two thirds of the screen).
    window->resize(window->sizeHint().expandedTo(window->minimumSizeHint()));
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // Sent when the size and place are set but before bringForward shows the window.
    Q_EMIT windowCreated(id, window);
    bringForward(*window);
}

void ApplicationWindows::activateApplication()
{
    // The choices in turn: the window opened last if visible, the active window, then the first
    // visible one in the order of ids. Qt counts a minimized window as visible, so it can be
    // chosen, and bringForward restores it.
    QWidget* target = m_lastOpened;
    if (!target || !target->isVisible())
        target = QApplication::activeWindow();
    if (!target) {
        for (auto& [id, entry] : m_windows) {
            if (entry.window && entry.window->isVisible()) {
                target = entry.window;
                break;
            }
        }
    }
    if (target)
        bringForward(*target);
}

void ApplicationWindows::bringForward(QWidget& window)
{
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

} // namespace lectoria
