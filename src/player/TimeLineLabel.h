#pragma once

#include <QColor>
#include <QWidget>

namespace lectoria {

// One line of text that changes often (the elapsed time at every spoken word): a new text only
// repaints the label, and asks its layout for room only when it no longer fits. Shortened with
// "…" at the end when the width given is too small; the full text is its accessible name.
class TimeLineLabel : public QWidget {
    Q_OBJECT
public:
    explicit TimeLineLabel(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;

    QString m_text;
    QColor m_color;
    mutable int m_hintedWidth = 0;
};

} // namespace lectoria
