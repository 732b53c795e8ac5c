#pragma once

#include "ui/kit/ControlSize.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace lectoria {

// A row of equally wide segments, one of which (or none) is selected. Each segment is a button
// named by its label, so assistive technologies see and press it as a user does.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(
        const QStringList& labels, ControlSize size = ControlSize::regular, QWidget* parent = nullptr);

    QStringList labels() const { return m_labels; }
    int count() const { return static_cast<int>(m_labels.size()); }
    // -1 while no segment is selected.
    int selectedIndex() const { return m_selected; }
    // -1 selects none; an index outside the segments is ignored.
    void setSelectedIndex(int index);
    QAbstractButton* segment(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose a segment (not emitted for `setSelectedIndex`).
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutSegments();
    QRectF segmentRect(int index) const;

    QStringList m_labels;
    ControlSize m_size;
    int m_selected = -1;
    bool m_settingSelection = false;
    QList<QAbstractButton*> m_segments;
};

} // namespace lectoria
