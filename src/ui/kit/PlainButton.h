#pragma once

#include <QAbstractButton>

namespace lectoria {

// A button without a bezel: subclasses draw its content. The whole frame takes clicks, or only the
// circle inscribed in it. Drawn at opacity 0.4 while disabled (an ancestor's disabling included)
// and 0.7 while pressed; a keyboard focus ring follows the hit shape. The tooltip, when set, is
// also its accessible name unless it has one of its own.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class HitShape { rectangle, circle };

    explicit PlainButton(QWidget* parent = nullptr);

    HitShape hitShape() const { return m_hitShape; }
    void setHitShape(HitShape shape);
    // The opacity the content is drawn at in the current state.
    qreal contentOpacity() const;
    // Sets the help text shown as a tooltip and read as the accessible name.
    void setHelp(const QString& help);

    QSize sizeHint() const override;

protected:
    // Draws the content into `rect()`; the painter's opacity is set already.
    virtual void paintContent(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    HitShape m_hitShape = HitShape::rectangle;
    bool m_focusFromKeyboard = false;
};

} // namespace lectoria
