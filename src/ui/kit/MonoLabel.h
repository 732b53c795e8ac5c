#pragma once

#include <QColor>
#include <QLabel>

namespace lectoria {

// A small caption in capitals: monospaced 11 points, tracking 0.55, one line, in `color`.
class MonoLabel : public QLabel {
    Q_OBJECT
public:
    MonoLabel(const QString& text, const QColor& color, QWidget* parent = nullptr);

    // Shows `text` in capitals.
    void setText(const QString& text);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

private:
    QColor m_color;
};

} // namespace lectoria
