#pragma once

#include "mainwindow/ErrorLine.h"

#include <QWidget>

class QAbstractButton;

namespace lectoria {

class ElidedLabel;

// The application's error line across the top of a screen: a warning sign, the message (at most
// two lines) and a button that dismisses it, on paper with a hairline below. While there is no
// message it is hidden and takes no room; an empty message still shows the strip.
class ErrorStrip : public QWidget {
    Q_OBJECT
public:
    explicit ErrorStrip(ErrorLine line, QWidget* parent = nullptr);

    ElidedLabel* messageLabel() const { return m_message; }
    QAbstractButton* dismissButton() const { return m_dismiss; }

    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    ErrorLine m_line;
    ElidedLabel* m_message;
    QAbstractButton* m_dismiss;
};

} // namespace lectoria
