/*
 * Wraps a content widget and an optional menu bar in a light top-level window, and hands its
 * platform window to the window manager on show.
 */
#include "shell/MainWindowFrame.h"

#include "app/WindowManager.h"
#include "ui/kit/Palette.h"

#include <QMenuBar>
#include <QShowEvent>

namespace lectoria {

MainWindowFrame::MainWindowFrame(WindowManager& windowManager, QWidget* content, QMenuBar* menuBar)
    : m_windowManager(windowManager)
{
    setWindowTitle(QStringLiteral("Lectoria"));
    setObjectName(QStringLiteral("mainWindow"));
    setPalette(Palette::qtPalette(ColorScheme::light));
    setAutoFillBackground(true);
    if (menuBar)
        setMenuBar(menuBar);
    content->setMinimumSize(minimumContentSize);
    setCentralWidget(content);
}

QSize MainWindowFrame::sizeHint() const
{
    // The menu bar takes its height from the window, so a 24 pixel bar makes the hint 1180 × 784
    // and leaves the content its full default size.
    const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    return defaultContentSize + QSize(0, menuHeight);
}

void MainWindowFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Showing again with the same handle changes nothing; a new handle replaces the registered
    // one.
    if (windowHandle() && m_windowManager.mainWindow() != windowHandle())
        m_windowManager.setMainWindow(windowHandle());
}

} // namespace lectoria
