#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace lectoria {

// "Jump to Current": laid over the top of a reader while the spoken word is out of view. A capsule
// of its fill colour holding a chevron and the label, on a larger rounded plate with a hairline
// border. It comes and goes by fading (0.18 s, ease in and out) and takes no room while gone.
class JumpToCurrentButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Style {
        QColor foreground;
        QColor fill;
        QColor plate;
        QColor plateBorder;

        bool operator==(const Style&) const = default;
    };

    static constexpr int fadeMilliseconds = 180;
    static constexpr int topPadding = 8;

    explicit JumpToCurrentButton(QWidget* parent = nullptr);

    const Style& style() const { return m_style; }
    void setStyle(const Style& style);

    // Whether the button is wanted; with `animated` it fades in or out (unless motion is off).
    void setShown(bool shown, bool animated);
    bool isShown() const { return m_shown; }
    // 0 … 1; the widget is hidden at 0.
    qreal opacity() const { return m_opacity; }
    bool isFading() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setOpacity(qreal opacity);

    Style m_style;
    bool m_shown = false;
    qreal m_opacity = 0;
    QVariantAnimation* m_fade;
};

} // namespace lectoria
