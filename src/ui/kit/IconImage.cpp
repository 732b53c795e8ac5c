/*
 * Draws SVG glyphs in a single colour and shares the resulting pixmaps through one cache for the
 * whole process. The widget and the icon engine both go through `pixmap`, which looks in the cache
 * and on a miss renders the SVG with `renderTemplate`. A change of colour or size needs no
 * invalidation, as it forms another key. The cache has no lock, so `pixmap` belongs on the GUI
 * thread.
 */
#include "ui/kit/IconImage.h"

#include "ui/kit/KitResources.h"

#include <QCache>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace lectoria {

namespace {

// A new input to the rendering must join both this key and its hash use, or pixmaps made for
// another value are returned.
struct PixmapKey {
    int icon;
    int size;
    QRgb color;
    int ratioPercent;
    bool operator==(const PixmapKey&) const = default;
};

size_t qHash(const PixmapKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.icon, key.size, key.color, key.ratioPercent);
}

// Tinted glyphs are small; a few megabytes hold every size and colour the interface uses.
QCache<PixmapKey, QPixmap>& pixmapCache()
{
    // The limit is in bytes, because `pixmap` gives each entry a cost of four bytes a pixel.
    static QCache<PixmapKey, QPixmap> cache(8 * 1024 * 1024);
    return cache;
}

QImage renderTinted(AppIcon icon, int pixels, const QColor& color)
{
    return IconImage::renderTemplate(IconImage::resourcePath(icon), pixels, color);
}

// Draws the glyph at whatever size a button or menu asks for.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(AppIcon icon, QColor color)
        : m_icon(icon)
        , m_color(color)
    {
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // Scales the colour's own alpha, so a glyph at 0.5 is drawn at 0.2.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        // The largest centred square: a 30 by 20 rectangle gives a side of 20, moved 5 to the
        // right.
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        painter->drawPixmap(square, IconImage::pixmap(m_icon, side, color, ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // A new pixmap's content is undefined, so it is cleared before the glyph is drawn over it.
        QPixmap result(size);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return result;
    }
    QIconEngine* clone() const override { return new TintedIconEngine(m_icon, m_color); }
    QString key() const override { return QStringLiteral("lectoria-tinted"); }

private:
    AppIcon m_icon;
    QColor m_color;
};

} // namespace

IconImage::IconImage(AppIcon icon, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget beneath, such as a button that carries the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconImage::setIcon(AppIcon icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

void IconImage::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QColor IconImage::effectiveColor() const
{
    return m_color.value_or(palette().color(foregroundRole()));
}

QSize IconImage::sizeHint() const
{
    return { m_size, m_size };
}

void IconImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, m_size, m_size), pixmap(m_icon, m_size, effectiveColor(), devicePixelRatioF()));
}

QPixmap IconImage::pixmap(AppIcon icon, int size, const QColor& color, qreal devicePixelRatio)
{
    // Whole percents give the key an exact integer to compare: 1.25 becomes 125.
    const int ratioPercent = std::max(1, static_cast<int>(std::lround(devicePixelRatio * 100)));
    const PixmapKey key { int(AppIcon::Value(icon)), size, color.rgba(), ratioPercent };
    if (const QPixmap* cached = pixmapCache().object(key))
        return *cached;
    // 16 points at 125 percent need 20 pixels; the ratio set below makes Qt treat those 20 as 16
    // points again.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * ratioPercent / 100.0)));
    QPixmap pixmap = QPixmap::fromImage(renderTinted(icon, pixels, color));
    pixmap.setDevicePixelRatio(ratioPercent / 100.0);
    // The cache owns this copy and may evict it at any insert, so the local pixmap is what the
    // caller gets.
    pixmapCache().insert(key, new QPixmap(pixmap), pixels * pixels * 4);
    return pixmap;
}

QImage IconImage::renderTemplate(const QString& svgPath, int pixels, const QColor& color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svgPath);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fitted into the square with its aspect ratio kept, centred.
    QSizeF drawn = renderer.defaultSize().isEmpty() ? QSizeF(pixels, pixels) : QSizeF(renderer.defaultSize());
    // A 24 by 12 drawing in a 20-pixel square becomes 20 by 10 and starts 5 pixels down.
    drawn.scale(pixels, pixels, Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2), drawn));
    // Keep the glyph's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the colour by the alpha already drawn, so soft edges stay soft and a
    // translucent colour gives a translucent glyph.
    painter.fillRect(image.rect(), color);
    return image;
}

QIcon IconImage::qIcon(AppIcon icon, const QColor& color)
{
    return QIcon(new TintedIconEngine(icon, color));
}

QString IconImage::resourcePath(AppIcon icon)
{
    ensureKitResources();
    return QStringLiteral(":/icons/hugeicons/") + icon.rawValue() + QStringLiteral(".svg");
}

} // namespace lectoria
