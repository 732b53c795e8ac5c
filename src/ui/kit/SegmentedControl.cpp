/*
 * Draws a row of choices as one widget with a checkable child button per label. The control holds
 * the selection in m_selected and mirrors it into the children's check states. Qt paints a parent
 * before its children, so the track, dividers and plate drawn here end up behind the labels the
 * children draw. A click, or a direct change of a child's check state, runs setSelectedIndex first
 * and then emits activated, so a slot already reads the new selectedIndex(). m_settingSelection
 * keeps the check changes made by setSelectedIndex from being taken for the user's.
 */
#include "ui/kit/SegmentedControl.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScopedValueRollback>

#include <cmath>

namespace lectoria {

namespace {

// Gap between the control's edge and the plate; taken off the track's radius too (6 - 2 = 4),
// which keeps the two corner curves parallel.
constexpr qreal kInset = 2.0;
constexpr int kLabelPadding = 12;

struct SegmentMetrics {
    int height;
    int fontSize;
};

SegmentMetrics metricsFor(ControlSize size)
{
    switch (size) {
    case ControlSize::mini:
        return { 18, 10 };
    case ControlSize::small:
        return { 22, 11 };
    case ControlSize::regular:
        return { 26, 13 };
    case ControlSize::large:
        return { 30, 13 };
    }
    // Reached when the value matches no enumerator; it then measures like regular.
    return { 26, 13 };
}

// One segment: draws its label; the control draws the track and the selected plate behind it.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& label, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        // Qt refuses to uncheck the checked button of an auto-exclusive set, which would rule out
        // index -1; setSelectedIndex does the exclusion instead.
        setAutoExclusive(false);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            painter.setOpacity(0.4);
        QFont font = this->font();
        font.setWeight(isChecked() ? QFont::Medium : QFont::Normal);
        painter.setFont(font);
        painter.setPen(isChecked() ? Palette::ink() : Palette::secondaryInk());
        const QRectF area = QRectF(rect()).adjusted(2, 0, -2, 0);
        const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, shown);
        if (hasFocus() && m_focusFromKeyboard) {
            painter.setPen(QPen(Palette::accent(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4));
        }
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The ring is for keyboard users: focus that arrives for any reason other than Tab or
        // Backtab leaves it off.
        m_focusFromKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        m_focusFromKeyboard = false;
        QAbstractButton::focusOutEvent(event);
    }
    // The control keeps the selection; a click only reports the choice.
    void nextCheckState() override { }

private:
    bool m_focusFromKeyboard = false;
};

} // namespace

SegmentedControl::SegmentedControl(const QStringList& labels, ControlSize size, QWidget* parent)
    : QWidget(parent)
    , m_labels(labels)
    , m_size(size)
{
    setFont(UiFont::system(metricsFor(size).fontSize));
    setFixedHeight(metricsFor(size).height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels.at(i), this);
        segment->setFont(font());
        // With nextCheckState empty, the click changes no check state by itself, so the toggled
        // handler below does not report it a second time. Clicking the selected segment emits
        // activated again.
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            setSelectedIndex(i);
            Q_EMIT activated(i);
        });
        // An assistive technology's Toggle (the only action the bus offers for a checkable button)
        // sets the check state directly: it is the user's choice, as a click is.
        connect(segment, &QAbstractButton::toggled, this, [this, i] {
            if (m_settingSelection)
                return;
            // Also restores the check when the selected segment was toggled off: it stays
            // selected.
            setSelectedIndex(i);
            Q_EMIT activated(i);
        });
        m_segments.append(segment);
    }
    layoutSegments();
}

void SegmentedControl::setSelectedIndex(int index)
{
    if (index < -1 || index >= count())
        return;
    m_selected = index;
    // Each setChecked that changes a state emits toggled synchronously, so the flag must be up
    // before the loop; it is rolled back when the method returns.
    const QScopedValueRollback setting(m_settingSelection, true);
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setChecked(i == index);
    update();
}

QAbstractButton* SegmentedControl::segment(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments.at(index) : nullptr;
}

QSize SegmentedControl::sizeHint() const
{
    // The selected label is drawn in Medium, so measuring in that weight keeps the size the same
    // whichever segment is selected. With a widest label of 40.3, a segment takes 41 + 24 = 65,
    // and three take 195 + 4 = 199.
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    const QFontMetricsF metrics(medium);
    qreal widest = 0;
    for (const QString& label : m_labels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    const int segmentWidth = static_cast<int>(std::ceil(widest)) + 2 * kLabelPadding;
    return { std::max(1, count()) * segmentWidth + 2 * static_cast<int>(kInset), metricsFor(m_size).height };
}

QSize SegmentedControl::minimumSizeHint() const
{
    // Narrower than the labels may need; the segments elide their text to fit.
    return { count() * 24, metricsFor(m_size).height };
}

QRectF SegmentedControl::segmentRect(int index) const
{
    const QRectF inner = QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset);
    // Widths stay fractional and are shared evenly: 199 wide with three segments gives 195 / 3 =
    // 65, so segment 1 starts at 2 + 65 = 67. The count check avoids dividing by zero without
    // labels.
    const qreal width = count() > 0 ? inner.width() / count() : inner.width();
    return { inner.left() + index * width, inner.top(), width, inner.height() };
}

void SegmentedControl::layoutSegments()
{
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments.at(i)->setGeometry(segmentRect(i).toAlignedRect());
}

void SegmentedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSegments();
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    const qreal radius = 6.0;
    painter.fillPath(continuousRoundedRect(QRectF(rect()), radius), Palette::wash());

    // Thin dividers between unselected neighbours.
    painter.setPen(QPen(Palette::hairline().darker(112), 1.0));
    for (int i = 1; i < count(); ++i) {
        // A divider sits at the left edge of segment i, so the plate hides two of them: with
        // segment 1 of four selected, 1 and 2 are skipped and 3 is drawn.
        if (i == m_selected || i - 1 == m_selected)
            continue;
        // The half offset centres the 1-wide pen on a pixel column, so antialiasing does not smear
        // it over two.
        const qreal x = std::round(segmentRect(i).left()) + 0.5;
        painter.drawLine(QPointF(x, height() * 0.28), QPointF(x, height() * 0.72));
    }

    if (m_selected >= 0) {
        const QRectF plate = segmentRect(m_selected);
        QColor shade = Qt::black;
        shade.setAlphaF(0.10f);
        painter.fillPath(continuousRoundedRect(plate.translated(0, 0.5), radius - kInset), shade);
        painter.fillPath(continuousRoundedRect(plate, radius - kInset), Palette::white());
    }
}

} // namespace lectoria
