#pragma once

#include <QWidget>

class QLabel;

namespace lectoria {

// What the error bubble shows: the message, verbatim, over "Click to dismiss.", white on black at
// 0.86 in both colour schemes. The text column is at most 260 points wide and the texts wrap, so
// the content grows in height to show every line.
class ErrorPopoverContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumTextWidth = 260;

    explicit ErrorPopoverContent(const QString& message, QWidget* parent = nullptr);

    QString message() const;
    // Replaces the message in place and takes the size the new text needs.
    void setMessage(const QString& message);

    QLabel* messageLabel() const { return m_message; }
    QLabel* hintLabel() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitText();

    QLabel* m_message;
    QLabel* m_hint;
};

} // namespace lectoria
