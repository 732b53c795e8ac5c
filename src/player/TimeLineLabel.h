#pragma once

#include <QColor>
#include <QWidget>

namespace lectoria {

// One line of text that changes often (the elapsed time at every spoken word): a new text only
// repaints the label, and asks its layout for room only when it no longer fits. The text is a lead
// (the source label) and a tail (the clocks) joined by a separator. When the width given is too
// small the lead is shortened with "…" first and left out when hardly any of it would show, so
// the clocks stay whole; only a tail that does not fit alone is cut at its end. The full text is
// its accessible name.
class TimeLineLabel : public QWidget {
    Q_OBJECT
public:
    explicit TimeLineLabel(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& lead, const QString& separator, const QString& tail);
    void setColor(const QColor& color);
    // What is drawn at the current width.
    QString shownText() const;

    // The line shown in `font` within `width` points.
    static QString fit(
        const QString& lead, const QString& separator, const QString& tail, const QFont& font, qreal width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;

    QString m_lead;
    QString m_separator;
    QString m_tail;
    QString m_text;
    QColor m_color;
    mutable int m_hintedWidth = 0;
};

} // namespace lectoria
