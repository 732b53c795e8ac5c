/*
 * Puts an icon in the tray and redraws it in the ink the tray's palette reports. The constructor
 * reads the ink, builds a QIcon around an engine and shows it; a later palette change runs follow,
 * which replaces the icon with one in the new ink. The ink is thus fixed for an engine's life,
 * while the pixel size is chosen at each paint, when the engine calls glyph.
 */
#include "shell/TrayIcon.h"

#include "platform/x11/X11TrayPalette.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"

#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

const QString glyphPath = QStringLiteral(":/app/LectoriaIcon.svg");

class TrayIconEngine final : public QIconEngine {
public:
    TrayIconEngine(std::optional<QColor> ink, QString name)
        : m_ink(std::move(ink))
        , m_name(std::move(name))
    {
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        // The glyph is rendered in device pixels and drawn in logical ones: a side of 22 at ratio
        // 1.5 gives a 33-pixel image, which stays sharp.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        QImage image = TrayIcon::glyph(std::max(1, int(std::lround(side * ratio))), m_ink);
        image.setDevicePixelRatio(ratio);
        // Centres the square in an oblong rectangle: 32 by 22 gives a side of 22, shifted 5 to the
        // right.
        const QRectF square(
            rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
        painter->drawImage(square, image);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap result(size);
        // A new pixmap's content is undefined, and the glyph does not cover all of it.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // Any size can be painted; these are only the ones named to a caller that asks.
        return { QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64) };
    }
    QString iconName() override { return m_name; }
    QIconEngine* clone() const override { return new TrayIconEngine(m_ink, m_name); }
    QString key() const override { return QStringLiteral("LectoriaTrayIcon"); }

private:
    std::optional<QColor> m_ink;
    QString m_name;
};

} // namespace

// The palette must be initialised before the icon, whose first ink comes from it, so the order of
// the two members in the class matters.
TrayIcon::TrayIcon(QMenu* menu, std::function<void()> onClick, QObject* parent)
    : QObject(parent)
    , m_palette(std::make_unique<X11TrayPalette>())
    , m_icon(std::make_unique<QSystemTrayIcon>(icon(m_palette->foreground())))
{
    m_icon->setToolTip(QStringLiteral("Lectoria"));
    // QSystemTrayIcon does not take ownership of the menu; it must be kept alive elsewhere.
    m_icon->setContextMenu(menu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
        [onClick = std::move(onClick)](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && onClick)
                onClick();
        });
    connect(m_palette.get(), &X11TrayPalette::changed, this, &TrayIcon::follow);
    m_icon->show();
}

// Defined here because the unique pointers need the complete types to delete them, and the header
// only declares those.
TrayIcon::~TrayIcon() = default;

std::optional<QColor> TrayIcon::panelInk() const
{
    return m_palette->foreground();
}

void TrayIcon::follow()
{
    m_icon->setIcon(icon(m_palette->foreground()));
}

QImage TrayIcon::glyph(int pixels, const std::optional<QColor>& ink)
{
    if (ink)
        return IconImage::renderTemplate(glyphPath, pixels, *ink);
    // The rim: the glyph in white, spread a little in every direction, under the dark glyph.
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The rim grows with the glyph but stays at least one pixel wide: 16 pixels give 0.8, raised
    // to 1, and 64 give 3.2.
    const qreal reach = std::max(1.0, pixels / 20.0);
    const QImage rim = IconImage::renderTemplate(glyphPath, pixels, QColor(255, 255, 255, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int step = 0; step < 16; ++step) {
        // Sixteen steps of 22.5 degrees make one full circle.
        const qreal angle = step * M_PI / 8;
        painter.drawImage(QPointF(reach * std::cos(angle), reach * std::sin(angle)), rim);
    }
    painter.drawImage(QPoint(0, 0), IconImage::renderTemplate(glyphPath, pixels, Palette::ink()));
    return image;
}

QIcon TrayIcon::icon(const std::optional<QColor>& ink)
{
    // Without the themed icon the engine reports an empty name, which leaves the tray with the
    // painted glyph.
    const QString name = QIcon::hasThemeIcon(symbolicIconName) ? symbolicIconName : QString();
    return QIcon(new TrayIconEngine(ink, name));
}

} // namespace lectoria
