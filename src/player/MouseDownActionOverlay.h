#pragma once

#include <QWidget>

#include <functional>

namespace lectoria {

// Laid over a control: runs its action on the press of each left click inside it, the first click
// into an inactive window included, without waiting for the release, and swallows the click so that
// it neither reaches the control below nor drags the window. Draws nothing; takes no focus.
class MouseDownActionOverlay : public QWidget {
    Q_OBJECT
public:
    explicit MouseDownActionOverlay(std::function<void()> action = {}, QWidget* parent = nullptr);

    // Replaces the action; none swallows clicks and does nothing.
    void setAction(std::function<void()> action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_action;
};

} // namespace lectoria
