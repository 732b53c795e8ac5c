#pragma once

#include <QPlainTextEdit>
#include <QWidget>

namespace lectoria {

// A multi-line plain-text editor on white: 14-point text, 8 points of padding, 6-point corners and
// a border that turns ink while the editor has focus. While the text is empty the placeholder
// shows where the first line starts; it takes no clicks, which reach the editor beneath.
class EditorialTextEditor : public QWidget {
    Q_OBJECT
public:
    EditorialTextEditor(const QString& placeholder, int minHeight, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const { return m_placeholder; }
    bool isFocused() const;
    // The editing widget itself, for shortcuts and focus.
    QPlainTextEdit* editor() const { return m_editor; }

    // As tall as its minimum height unless given more: the text scrolls inside.
    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_placeholder;
    QPlainTextEdit* m_editor;
};

} // namespace lectoria
