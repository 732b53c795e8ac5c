#pragma once

#include <QPushButton>

#include <functional>

class QAction;

namespace lectoria {

class WindowOpener;

// A button that brings the main window forward on a section: it selects the section (through the
// window manager, which the caller's `selectSection` reaches), opens the window "main" and
// activates the application. Menus use the same action through `makeAction`.
class OpenMainWindowButton : public QPushButton {
    Q_OBJECT
public:
    OpenMainWindowButton(
        const QString& title, std::function<void()> selectSection, WindowOpener* opener, QWidget* parent = nullptr);

    static QAction* makeAction(
        const QString& title, std::function<void()> selectSection, WindowOpener* opener, QObject* parent);
    // The action itself: section first, so the window opens on it.
    static void openMainWindow(const std::function<void()>& selectSection, WindowOpener* opener);
};

} // namespace lectoria
