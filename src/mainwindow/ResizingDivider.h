#pragma once

#include "ui/kit/Preferences.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace lectoria {

// The 1-point edge between two columns of the library screen with a grab area 8 points wide that
// reaches 7 points into the column it resizes. Dragging it writes the column's width to its stored
// preference at every movement, limited to the range; the width at the start of the drag is taken
// once, so moving back and forth ends at start plus the final movement.
class ResizingDivider : public QWidget {
    Q_OBJECT
public:
    ResizingDivider(Preferences& preferences, PreferenceKey<double> width, double lower, double upper,
        bool growsTowardTrailing, QWidget* parent);
    ~ResizingDivider() override;

    // A stored width as the screen uses it: one that is not finite or not positive is `fallback`;
    // any other is kept as written, also outside the divider's range.
    static double usableWidth(double stored, double fallback);
    // The new width for a drag of `dx` points (toward the trailing edge when positive) from `start`.
    static double draggedWidth(double start, double dx, double lower, double upper, bool growsTowardTrailing);

    // The transparent area that takes the drag; a sibling above the columns, kept over the edge.
    QWidget* handle() const { return m_handle; }
    bool isDragging() const { return m_widthAtDragStart.has_value(); }

    // A drag as the handle reports it, in window coordinates.
    void dragChanged(double translation);
    void dragEnded();

    QSize sizeHint() const override { return { 1, 0 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeHandle();

    Preferences& m_preferences;
    PreferenceKey<double> m_key;
    double m_lower;
    double m_upper;
    bool m_growsTowardTrailing;
    std::optional<double> m_widthAtDragStart;
    QPointer<QWidget> m_handle;
};

} // namespace lectoria
