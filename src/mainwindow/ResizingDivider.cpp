/*
 * Draws a hairline and lets a wider, transparent widget beside it take the mouse. The handle turns
 * movement into a distance from the press and reports it through dragChanged and dragEnded; the
 * divider turns that into a limited width and only writes the preference, leaving the columns to
 * whoever reads it. The handle is a child of the divider's parent, so the divider's own move,
 * resize, show and hide events have to carry it along.
 */
#include "mainwindow/ResizingDivider.h"

#include "ui/kit/Palette.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace lectoria {

namespace {

constexpr int kHandleWidth = 8;
// A press becomes a drag after this much movement.
constexpr double kDragThreshold = 1;

class DividerHandle final : public QWidget {
public:
    DividerHandle(ResizingDivider& divider, QWidget* parent)
        : QWidget(parent)
        , m_divider(divider)
    {
        setCursor(Qt::SizeHorCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Global, because the handle moves with the edge during the drag and a local position
        // would shift under the pointer.
        m_start = event->globalPosition().x();
        m_moving = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_start)
            return QWidget::mouseMoveEvent(event);
        const double translation = event->globalPosition().x() - *m_start;
        // The threshold counts only until it is first passed; afterwards a distance of 0.5 is
        // reported too, so the edge can return to its start.
        if (!m_moving && std::abs(translation) < kDragThreshold)
            return;
        m_moving = true;
        m_divider.dragChanged(translation);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_start)
            return QWidget::mouseReleaseEvent(event);
        m_start.reset();
        if (m_moving)
            m_divider.dragEnded();
        m_moving = false;
    }

private:
    ResizingDivider& m_divider;
    std::optional<double> m_start;
    bool m_moving = false;
};

} // namespace

ResizingDivider::ResizingDivider(Preferences& preferences, PreferenceKey<double> width, double lower, double upper,
    bool growsTowardTrailing, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_key(width)
    , m_lower(lower)
    , m_upper(upper)
    , m_growsTowardTrailing(growsTowardTrailing)
{
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    if (parent)
        m_handle = new DividerHandle(*this, parent);
}

ResizingDivider::~ResizingDivider()
{
    // The parent owns the handle, but the handle refers to this divider and must not outlive it.
    // If the parent deleted it first, the pointer is null.
    delete m_handle.data();
}

double ResizingDivider::usableWidth(double stored, double fallback)
{
    return std::isfinite(stored) && stored > 0 ? stored : fallback;
}

double ResizingDivider::draggedWidth(double start, double dx, double lower, double upper, bool growsTowardTrailing)
{
    // From 240 with dx 30 and a range of 200 to 260, a column growing toward the trailing edge
    // proposes 270 and gets 260; the other kind gets 210.
    const double proposed = growsTowardTrailing ? start + dx : start - dx;
    if (proposed <= lower)
        return lower;
    if (upper < proposed)
        return upper;
    return proposed;
}

void ResizingDivider::dragChanged(double translation)
{
    // Only the first movement takes the stored width; later ones reuse it, since the preference
    // already holds dragged values. From 240, distances of 10 and then -5 store 250 and then 235,
    // not 245.
    const double start = m_widthAtDragStart.value_or(usableWidth(m_preferences.value(m_key), m_key.defaultValue));
    m_widthAtDragStart = start;
    m_preferences.setValue(m_key, draggedWidth(start, translation, m_lower, m_upper, m_growsTowardTrailing));
}

void ResizingDivider::dragEnded()
{
    m_widthAtDragStart.reset();
}

void ResizingDivider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Palette::hairline());
}

void ResizingDivider::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeHandle();
}

void ResizingDivider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHandle();
}

void ResizingDivider::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_handle)
        m_handle->show();
    placeHandle();
}

void ResizingDivider::hideEvent(QHideEvent* event)
{
    if (m_handle)
        m_handle->hide();
    QWidget::hideEvent(event);
}

void ResizingDivider::placeHandle()
{
    if (!m_handle || !parentWidget())
        return;
    // Over the hairline and 7 points into the column it resizes: the one before it when dragging
    // toward the trailing edge widens the column, else the one after it.
    const QPoint origin = mapTo(m_handle->parentWidget(), QPoint(0, 0));
    // With the edge at x 300 the handle covers 293 to 300 in the first case and 300 to 307 in the
    // second.
    const int left = m_growsTowardTrailing ? origin.x() + width() - kHandleWidth : origin.x();
    m_handle->setGeometry(left, origin.y(), kHandleWidth, height());
    // Siblings created later would otherwise lie above the handle and take its mouse events.
    m_handle->raise();
}

} // namespace lectoria
