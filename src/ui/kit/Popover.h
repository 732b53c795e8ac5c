#pragma once

#include "ui/kit/ColorScheme.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace lectoria {

// A bubble beside an anchor with an arrow pointing at it, holding one content widget. It opens on
// the preferred side of the anchor and flips to the opposite side when the screen lacks room
// there. It is a popup: a click outside closes it, and that click is not passed on, so a second
// click on the anchor closes the popover instead of opening it again. An overlay is a child of its
// parent widget instead: it grabs nothing, so the parent keeps scrolling under it, and it places
// itself within the parent.
class Popover : public QWidget {
    Q_OBJECT
public:
    // Where the popover opens, seen from its anchor.
    enum class Side { top, bottom, leading, trailing };
    enum class Kind { popup, overlay };

    explicit Popover(QWidget* parent = nullptr, Kind kind = Kind::popup);
    Kind kind() const { return m_kind; }

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // The bubble's fill; white by default in either scheme.
    void setBackground(const QColor& color);
    void setScheme(ColorScheme scheme);

    // Opens beside `anchor`'s bounds.
    void showFor(QWidget* anchor, Side preferred);
    // Opens beside a rectangle in global coordinates, within `available` (the screen's available area).
    void showAt(const QRect& anchor, Side preferred, const QRect& available);
    // An overlay opens beside a rectangle in its parent's coordinates, within the parent; shown
    // again, it moves there.
    void showInParent(const QRectF& anchor, Side preferred);
    // The side it opened on.
    Side shownSide() const { return m_side; }
    QWidget* anchor() const { return m_anchor; }

    struct Placement {
        QRect geometry; // the whole window, arrow included
        Side side;
        int arrowOffset; // along the arrow's edge, from the window's left or top
        bool operator==(const Placement&) const = default;
    };
    // Where a bubble of `contentSize` goes beside `anchor` within `available`. Leading and
    // trailing are left and right here; `showFor` maps them by the anchor's layout direction.
    static Placement place(const QRect& anchor, QSize contentSize, Side preferred, const QRect& available);

    static constexpr int kArrowLength = 7;
    static constexpr int kArrowWidth = 16;
    static constexpr int kCornerRadius = 10;
    static constexpr int kGap = 2;
    static constexpr int kScreenMargin = 6;

Q_SIGNALS:
    // Closed by a click outside, Escape or `close()`.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect bodyRect() const;
    QPainterPath shape() const;
    void applyPlacement(const Placement& placement);
    void placeContent();

    Kind m_kind;
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_anchor;
    QColor m_background;
    ColorScheme m_scheme = ColorScheme::light;
    Side m_side = Side::bottom;
    int m_arrowOffset = 0;
};

} // namespace lectoria
