#pragma once

#include "ui/kit/ControlSize.h"

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace lectoria {

// An on/off switch: a capsule track, ink when on, with a white knob that slides across. Its title
// is not drawn; it is the switch's accessible name (the row beside it shows the visible label).
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(const QString& title, ControlSize size = ControlSize::regular, QWidget* parent = nullptr);

    ControlSize controlSize() const { return m_size; }
    void setOnColor(const QColor& color);
    // Where the knob is drawn: 0 off, 1 on (between the two while it slides).
    qreal knobPosition() const { return m_knob; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void checkStateSet() override;
    void nextCheckState() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void moveKnob();

    ControlSize m_size;
    QColor m_onColor;
    qreal m_knob = 0.0;
    bool m_focusFromKeyboard = false;
    QVariantAnimation* m_animation;
};

} // namespace lectoria
