#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace lectoria {

class ErrorPopoverContent;

// Laid over a small element: while the pointer is over it, its message shows at once (no delay, no
// fade) in a bubble above it, a tool-tip window that takes no mouse and no focus. Leaving, a left
// press, hiding or moving the anchor closes the bubble; a press also calls `onDismiss`. A change
// of message while the bubble is open shows the new text in place. An empty message never shows a
// bubble, and a bubble that is open when the message becomes empty closes.
class InstantErrorPopoverAnchor : public QWidget {
    Q_OBJECT
public:
    // Points between the anchor and its bubble.
    static constexpr int bubbleGap = 6;

    explicit InstantErrorPopoverAnchor(QWidget* parent = nullptr);
    ~InstantErrorPopoverAnchor() override;

    QString message() const { return m_message; }
    void setMessage(const QString& message);
    void setOnDismiss(std::function<void()> onDismiss);

    // The bubble while one is open, else null.
    ErrorPopoverContent* bubble() const;
    // Where a bubble of `size` goes for an anchor at `anchor` (global coordinates): centred above
    // it, kept inside `screen`, below it when the screen has no room above.
    static QPoint bubblePosition(const QRect& anchor, QSize size, const QRect& screen);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showBubble();
    void placeBubble();
    void closeBubble();

    QString m_message;
    std::function<void()> m_onDismiss;
    QPointer<ErrorPopoverContent> m_bubble;
};

} // namespace lectoria
