#pragma once

#include <QWidget>

#include <functional>

namespace lectoria {

// The mini player's window: frameless, a tool window above the others, translucent, shown without
// activating the application, 470 × 300 and not resizable. A left press on its background (any
// press the content does not accept) drags it. It never takes the focus: clicks on its
// controls leave the application the user works in focused.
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
};

} // namespace lectoria
