#pragma once

#include <QWidget>

#include <functional>

namespace lectoria {

// The background of a bar that drags its window: a left press on it that no control above it takes
// (the first press into an inactive window included) starts moving the window at once. Placed
// behind the bar's content.
class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    // Starts moving the window of `area` from `press`; the desktop's move (startWindowMove) unless
    // replaced, which tests do.
    using MoveWindow = std::function<void(QWidget& area, const QMouseEvent& press)>;

    explicit WindowDragArea(QWidget* parent = nullptr);

    void setMoveWindow(MoveWindow moveWindow);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    MoveWindow m_moveWindow;
};

} // namespace lectoria
