#pragma once

#include <QWidget>

namespace lectoria {

// A 1-point rule in the hairline colour: 1 point thick across `axis`, taking all the length along it.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(Qt::Orientation axis, QWidget* parent = nullptr);

    Qt::Orientation axis() const { return m_axis; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_axis;
};

} // namespace lectoria
