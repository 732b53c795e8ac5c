#pragma once

#include "ui/kit/ColorScheme.h"

#include <QWidget>

namespace lectoria {

// A key of the mini player's idle hint: the label in 11-point bold, at least 18 by 18 points with 4
// points either side, in a box of corner radius 5 filled and outlined in white (stronger in the
// light scheme than in the dark one).
class PreviewKeyCap : public QWidget {
    Q_OBJECT
public:
    PreviewKeyCap(const QString& label, ColorScheme scheme, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    ColorScheme scheme() const { return m_scheme; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    ColorScheme m_scheme;
};

} // namespace lectoria
