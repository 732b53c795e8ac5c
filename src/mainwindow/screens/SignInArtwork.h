#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace lectoria {

// The application's logo as a template: its shape in one colour, `size` points square.
QImage lectoriaLogo(int size, const QColor& color, qreal devicePixelRatio = 1.0);

// The logo drawn in the widget's foreground colour, aspect fit in a square of `size` points.
class LectoriaLogo : public QWidget {
    Q_OBJECT
public:
    explicit LectoriaLogo(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

// The sign-in page's illustration: a page of text giving off sound, on white, drawn multiplied
// onto what lies below so its white takes the pane's colour. Aspect fit, at most `maxHeight`
// high, placed at the trailing edge; decorative, so hidden from accessibility.
class SignInArtwork : public QWidget {
    Q_OBJECT
public:
    explicit SignInArtwork(int maxHeight = 300, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The illustration at its natural size, white background.
    static QImage image(qreal devicePixelRatio = 1.0);
    static constexpr QSize kNaturalSize { 300, 300 };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_maxHeight;
};

} // namespace lectoria
