#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

namespace lectoria {

// The mini player's window: frameless, a tool window above the others, translucent, shown without
// activating the application, 470 × 300 and not resizable. A press on its background (anything the
// content lets through) starts a window-manager move. It can take the keyboard focus when the user
// clicks one of its controls.
class MiniPlayerPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MiniPlayerPanel(QWidget* parent = nullptr);

    // Installs the content, filling the panel.
    void setContent(QWidget* content);

    std::function<void()> onMoved;
    std::function<void()> onClosed;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the pointer holds the panel while it is moved by hand, when the window manager cannot move it.
    std::optional<QPoint> m_dragOffset;
};

} // namespace lectoria
