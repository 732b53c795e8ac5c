#pragma once

#include "base/AppIcon.h"

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <optional>

namespace lectoria {

// The square label of the rail's buttons and the library toolbar's toggles: an 18-point icon in a
// 34-point square with 6-point rounded corners, ink on clear, ink on wash when selected, and white
// on ink when filled (whether selected or not). The button around it supplies the action, the help
// text and the accessible name, and takes clicks on the whole square.
class RailIconLabel : public QWidget {
    Q_OBJECT
public:
    RailIconLabel(AppIcon icon, bool isSelected, bool isFilled, QWidget* parent = nullptr);

    static constexpr int kSide = 34;

    void setIcon(AppIcon icon);
    void setSelected(bool isSelected);
    void setFilled(bool isFilled);

    struct Look {
        QColor foreground;
        std::optional<QColor> background; // none: clear
        bool operator==(const Look&) const = default;
    };
    static Look look(bool isSelected, bool isFilled);
    // The rounded square, also the hit area of the button around it.
    static QPainterPath shape(const QRectF& bounds);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    bool m_selected;
    bool m_filled;
};

} // namespace lectoria
