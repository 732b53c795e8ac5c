#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace lectoria {

// The list of speeds the speed button opens: one row per speed, in list order, the row whose speed
// equals the selected one exactly carrying a checkmark. Ink on white in either colour scheme.
class SpeedPickerPopover : public QWidget {
    Q_OBJECT
public:
    SpeedPickerPopover(const QList<double>& speeds, double selectedSpeed, std::function<QString(double)> label,
        std::function<void(double)> onSelect, QWidget* parent = nullptr);

    // One row per speed; the checked one carries the checkmark.
    const QList<QAbstractButton*>& rows() const { return m_rows; }

private:
    QList<QAbstractButton*> m_rows;
};

} // namespace lectoria
