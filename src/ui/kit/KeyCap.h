#pragma once

#include <QWidget>

namespace lectoria {

// A key glyph in a small white box: monospaced 11-point medium ink text, at least 18 by 18 points,
// 3 points of padding either side, 4-point corners, a hairline border. The Super key shows as its
// glyph (keyCapGlyph); the label stays its accessible name.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(const QString& label, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

} // namespace lectoria
