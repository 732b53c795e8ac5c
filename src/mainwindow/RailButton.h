#pragma once

#include "base/AppIcon.h"
#include "ui/kit/PlainButton.h"

namespace lectoria {

class RailIconLabel;

// A button of the rail or of the library toolbar: a RailIconLabel whose whole square takes clicks,
// its text as tooltip and accessible name.
class RailButton : public PlainButton {
    Q_OBJECT
public:
    RailButton(AppIcon icon, const QString& text, bool isFilled = false, QWidget* parent = nullptr);

    RailIconLabel* label() const { return m_label; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;

private:
    RailIconLabel* m_label;
    bool m_selected = false;
};

} // namespace lectoria
