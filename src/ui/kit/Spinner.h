#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace lectoria {

// A small indeterminate progress spinner: twelve spokes fading around a circle, turning while it
// is shown. Drawn in the foreground colour unless given one.
class Spinner : public QWidget {
    Q_OBJECT
public:
    // `diameter` in points: 16 is the small size, 32 the regular one.
    explicit Spinner(int diameter = 16, QWidget* parent = nullptr);

    void setColor(std::optional<QColor> color);
    bool isSpinning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    std::optional<QColor> m_color;
    int m_step = 0;
    QVariantAnimation* m_animation;
};

} // namespace lectoria
