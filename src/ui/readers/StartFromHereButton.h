#pragma once

#include <QAbstractButton>

#include <functional>

namespace lectoria {

// The start-from-here popover's content: a plain button, a play glyph and "Start from here" in
// 12-point semibold, padded 10 left and right and 8 above and below.
class StartFromHereButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StartFromHereButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kGlyph = 10;
    static constexpr int kSpacing = 5;
};

} // namespace lectoria
