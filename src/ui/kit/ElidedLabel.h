#pragma once

#include <QLabel>
#include <QStringList>

namespace lectoria {

// Plain text on at most `maximumLines` lines (0: no limit), wrapped at word boundaries; text that
// needs more lines is shortened at its end or in its middle with "…" so that it fits. The full
// text stays the label's text for assistive technologies and tooltips.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, int maximumLines = 1, Qt::TextElideMode mode = Qt::ElideRight,
        QWidget* parent = nullptr);

    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);
    Qt::TextElideMode elideMode() const { return m_mode; }
    void setElideMode(Qt::TextElideMode mode);
    void setColor(const QColor& color);

    // The lines drawn at the current width, and whether the text had to be shortened.
    QStringList shownLines() const;
    bool isElided() const;

    struct Layout {
        QStringList lines;
        bool elided = false;
    };
    // How `text` is shown in `font` on lines `width` wide, at most `maximumLines` of them.
    static Layout layoutText(
        const QString& text, const QFont& font, qreal width, int maximumLines, Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const Layout& layoutFor(int width) const;
    int heightFor(const Layout& layout) const;
    void invalidate();

    int m_maximumLines;
    Qt::TextElideMode m_mode;
    mutable int m_cachedWidth = -1;
    mutable QString m_cachedText;
    mutable Layout m_cached;
};

} // namespace lectoria
