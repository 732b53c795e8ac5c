#pragma once

#include <QMainWindow>
#include <QSize>

namespace lectoria {

class WindowManager;

// The main window "Lectoria": a light window of 1180 × 760 (its content at least 1000 × 620) with
// the application's menu bar above its content. It registers itself with the window manager when
// its platform window appears.
class MainWindowFrame final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultContentSize { 1180, 760 };
    static constexpr QSize minimumContentSize { 1000, 620 };

    // Takes `content` and `menuBar` as children.
    MainWindowFrame(WindowManager& windowManager, QWidget* content, QMenuBar* menuBar);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    WindowManager& m_windowManager;
};

} // namespace lectoria
