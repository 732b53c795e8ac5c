/*
 * Renders a voice's SVG into a round, ringed pixmap and shows it in a fixed-size widget. Painting
 * asks the static pixmap() for the portrait at the widget's current device pixel ratio; that
 * method answers from a cache shared by the whole process or renders and stores a new one.
 * Rendering works in device pixels throughout, and the ratio is attached to the pixmap at the end.
 */
#include "ui/kit/VoiceAvatar.h"

#include "ui/kit/KitResources.h"
#include "ui/kit/Palette.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>

namespace lectoria {

namespace {

QCache<QString, QPixmap>& portraitCache()
{
    // The limit is in bytes, matching the cost given on insertion: a portrait of size 40 at ratio
    // 2 costs 80 * 80 * 4 = 25600, so about 160 of them fit.
    static QCache<QString, QPixmap> cache(4 * 1024 * 1024);
    return cache;
}

QImage renderPortrait(const DesktopVoice& voice, int pixels, qreal ratio)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, pixels, pixels);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle);

    QSvgRenderer renderer(VoiceAvatar::resourcePath(voice));
    if (renderer.isValid()) {
        // Fill the square: scale the shorter side to it and centre the rest.
        const QSizeF natural = renderer.defaultSize();
        // Dividing by the shorter side makes the picture cover the square: 200 by 100 into 80
        // pixels scales by 0.8 to 160 by 80, placed at x = -40, and the clip cuts off the
        // overhang.
        const qreal scale = pixels / std::min(natural.width(), natural.height());
        const QSizeF drawn = natural * scale;
        renderer.render(&painter, QRectF(QPointF((pixels - drawn.width()) / 2, (pixels - drawn.height()) / 2), drawn));
    } else {
        // A file that is absent or not valid SVG leaves a plain disc, still ringed below.
        painter.fillRect(square, Palette::wash());
    }

    // The clip is lifted so that it does not cut into the ring's antialiased outer edge.
    painter.setClipping(false);
    QColor ring = Qt::black;
    ring.setAlphaF(0.06f);
    const qreal line = 1.0 * ratio;
    painter.setPen(QPen(ring, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    return image;
}

} // namespace

VoiceAvatar::VoiceAvatar(const DesktopVoice& voice, int size, QWidget* parent)
    : QWidget(parent)
    , m_voice(voice)
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(voice.name);
}

void VoiceAvatar::setVoice(const DesktopVoice& voice)
{
    if (m_voice == voice)
        return;
    m_voice = voice;
    setAccessibleName(voice.name);
    update();
}

QSize VoiceAvatar::sizeHint() const
{
    return { m_size, m_size };
}

QString VoiceAvatar::resourcePath(const DesktopVoice& voice)
{
    ensureKitResources();
    return QStringLiteral(":/voices/VoiceAvatar_") + voice.id + QStringLiteral(".svg");
}

QPixmap VoiceAvatar::pixmap(const DesktopVoice& voice, int size, qreal devicePixelRatio)
{
    // Ratios that agree to two decimals share an entry, as in "@40x2.00" after the id. The voice's
    // other fields are not part of the key.
    const QString key = voice.id + QLatin1Char('@') + QString::number(size) + QLatin1Char('x')
        + QString::number(devicePixelRatio, 'f', 2);
    if (const QPixmap* cached = portraitCache().object(key))
        return *cached;
    // At least one pixel, since QPainter cannot paint on an empty image.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * devicePixelRatio)));
    QImage image = renderPortrait(voice, pixels, devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The cache owns the copy and may delete it at once if it exceeds the limit, so the caller
    // gets the local pixmap, not the cached object.
    portraitCache().insert(key, new QPixmap(pixmap), pixels * pixels * 4);
    return pixmap;
}

void VoiceAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, m_size, m_size), pixmap(m_voice, m_size, devicePixelRatioF()));
}

} // namespace lectoria
