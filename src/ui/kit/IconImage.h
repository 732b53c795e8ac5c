#pragma once

#include "base/AppIcon.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace lectoria {

// An interface icon drawn as a template: the glyph's shape in one colour, by default the widget's
// foreground colour, exactly `size` by `size` points.
class IconImage : public QWidget {
    Q_OBJECT
public:
    IconImage(AppIcon icon, int size, QWidget* parent = nullptr);

    AppIcon icon() const { return m_icon; }
    void setIcon(AppIcon icon);
    // A fixed colour in place of the foreground colour; none follows the palette again.
    void setColor(std::optional<QColor> color);
    QColor effectiveColor() const;

    QSize sizeHint() const override;

    // The glyph tinted with `color`, `size` points square at `devicePixelRatio`; cached per icon,
    // size, colour and ratio.
    static QPixmap pixmap(AppIcon icon, int size, const QColor& color, qreal devicePixelRatio);
    // A QIcon for buttons and actions: the glyph in `color` at whatever size it is asked for.
    static QIcon qIcon(AppIcon icon, const QColor& color);
    // Any SVG drawn as a template: its coverage in `color`, fitted (aspect ratio kept) and centred
    // in a square of `pixels`.
    static QImage renderTemplate(const QString& svgPath, int pixels, const QColor& color);
    // The icon's compiled-in SVG file.
    static QString resourcePath(AppIcon icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    int m_size;
    std::optional<QColor> m_color;
};

} // namespace lectoria
