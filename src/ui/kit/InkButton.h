#pragma once

#include "ui/kit/InkButtonStyle.h"

#include <QPushButton>

namespace lectoria {

// A text button in the ink style (filled) or the outline style: medium label, 14 points of padding
// either side, 4-point corners, a fixed height by size; `large` and `prominent` span all the width
// offered. Drawn at opacity 0.4 while disabled and 0.8 while pressed; the whole rectangle takes clicks.
class InkButton : public QPushButton {
    Q_OBJECT
public:
    InkButton(const QString& text, InkButtonStyle style, QWidget* parent = nullptr);
    InkButton(const QString& text, OutlineButtonStyle style, QWidget* parent = nullptr);

    bool isFilled() const { return m_filled; }
    InkButtonSize buttonSize() const { return m_size; }
    // The opacity the button is drawn at in its current state.
    qreal contentOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    InkButton(const QString& text, bool filled, InkButtonSize size, QWidget* parent);

    bool m_filled;
    InkButtonSize m_size;
    bool m_focusFromKeyboard = false;
};

// The horizontal padding either side of an ink button's label.
inline constexpr int kInkButtonPadding = 14;

} // namespace lectoria
