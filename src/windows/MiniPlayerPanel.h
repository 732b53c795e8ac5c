#pragma once

#include <QWidget>

#include <functional>

namespace lectoria {

// The mini player's window: frameless, a tool window above the others, translucent, shown without
// activating the application, 470 × 300 and not resizable. A left press on its background (any
// press the content does not accept) drags it. It does not take the focus by itself: a press on a
// control that acts without the keyboard (Read, the error badge) or on the background leaves the
// application the user works in focused, with its selection. A press on a control that takes the
// keyboard (the transport, the speed, the reader) gives the panel the keyboard, so that its keys
// (Space) work once the user is in it, and so does showing it while a window of Lectoria has the
// focus; it gives up that claim when it loses the focus again.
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
    // Whether a press on `target` (a widget of the panel) is one that takes the keyboard.
    bool pressTakesKeyboard(const QWidget* target) const;

    std::function<void()> onMoved;
    std::function<void()> onClosed;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void giveUpKeyboard();

    QObject* m_watchedWindow = nullptr;
};

} // namespace lectoria
