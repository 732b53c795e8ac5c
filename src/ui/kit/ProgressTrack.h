#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <optional>

namespace lectoria {

// A horizontal progress bar `height` points high across the width it is given: a capsule in the
// track colour (when there is one) and over it, from the leading edge, a capsule in the fill colour
// as wide as `fraction` of the width, the fraction clamped to 0…1 (not-a-number counts as 0).
class ProgressTrack : public QWidget {
    Q_OBJECT
public:
    ProgressTrack(
        double fraction, int height, const QColor& fill, std::optional<QColor> track, QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    void setFill(const QColor& fill);
    void setTrack(std::optional<QColor> track);
    // A shape in the bar's coordinates that cuts what is drawn, as a card's rounded corners cut a
    // bar laid along its edge; none draws the whole bar.
    void setClipShape(std::optional<QPainterPath> shape);

    // What assistive technologies read as the bar's value ("42 percent"); its name is the widget's
    // accessible name.
    QString accessibleValue() const { return m_accessibleValue; }
    void setAccessibleValue(const QString& value);

    // The fraction as drawn.
    static double clampedFraction(double fraction);
    // The width of the fill for a bar `width` wide.
    qreal fillWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction;
    QColor m_fill;
    std::optional<QColor> m_track;
    std::optional<QPainterPath> m_clipShape;
    QString m_accessibleValue;
};

} // namespace lectoria
