#pragma once

#include <QWidget>

#include <functional>

namespace lectoria {

// The mini player's window: frameless, a tool window above the others, translucent, shown without
// activating the application, 470 × 300 and not resizable. A left press on its background (any
// press the content does not accept) drags it. It never takes the focus from a click: a press on any
// of its controls or on the background acts at once and leaves the application the user works in
// active and focused, with its selection and its keys (and Super+E keeps reading from it). It takes
// the keyboard only when it is shown in place of a window of Lectoria that had the focus (the main
// window turning into the panel), so that its keys (Space) work there; it gives up that claim when
// it loses the focus again.
class MiniPlayerPanel final : public QWidget {
    Q_OBJECT
public:
    explicit MiniPlayerPanel(QWidget* parent = nullptr);

    // Installs the content, filling the panel.
    void setContent(QWidget* content);

    // Lets the window manager focus the panel and asks it to. Until the panel loses the focus.
    void takeKeyboard();
    // Whether the window manager may focus it now.
    bool acceptsKeyboard() const;

    std::function<void()> onMoved;
    std::function<void()> onClosed;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void giveUpKeyboard();
};

} // namespace lectoria
