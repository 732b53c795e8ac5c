/*
 * Draws document-type badges in code and shows them in a fixed-size widget. Painting asks the
 * static pixmap function for the badge at the screen's pixel ratio; it answers from a cache shared
 * by all widgets or has renderBadge draw the page, the coloured band and, where there is room, the
 * short name. Since the cache key holds type, size and ratio, a change of icon needs just a
 * repaint.
 */
#include "ui/kit/FileTypeImage.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/UiFont.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace lectoria {

namespace {

// Below this many pixels the type's name would be unreadable; the band alone tells the colour.
constexpr qreal kSmallestLabelledBadge = 18.0;

QCache<QString, QPixmap>& badgeCache()
{
    // The limit is in bytes, matching the cost given on insertion: a badge of 64 by 64 pixels
    // costs 16384, so 256 of them fit.
    static QCache<QString, QPixmap> cache(4 * 1024 * 1024);
    return cache;
}

QImage renderBadge(FileTypeIcon icon, qreal side)
{
    const int pixels = std::max(1, static_cast<int>(std::lround(side)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal s = pixels;
    const qreal stroke = std::max(1.0, s / 32.0);
    // Inset by half the stroke, because the pen is centred on the path and would otherwise be cut
    // off at the top and bottom of the image. At 64 pixels the stroke is 2 and the page runs from
    // 1 to 63 vertically.
    const QRectF page(s * 0.17 + stroke / 2, stroke / 2, s * 0.70 - stroke, s - stroke);
    const qreal fold = page.width() * 0.32;
    const qreal corner = s * 0.06;

    QPainterPath outline;
    outline.moveTo(page.left() + corner, page.top());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.right(), page.bottom() - corner);
    outline.quadTo(page.right(), page.bottom(), page.right() - corner, page.bottom());
    outline.lineTo(page.left() + corner, page.bottom());
    outline.quadTo(page.left(), page.bottom(), page.left(), page.bottom() - corner);
    outline.lineTo(page.left(), page.top() + corner);
    outline.quadTo(page.left(), page.top(), page.left() + corner, page.top());
    outline.closeSubpath();

    const QColor edge = QColor::fromRgb(205, 201, 193);
    painter.fillPath(outline, Qt::white);
    painter.setPen(QPen(edge, stroke));
    painter.drawPath(outline);

    QPainterPath flap;
    flap.moveTo(page.right() - fold, page.top());
    flap.lineTo(page.right() - fold, page.top() + fold);
    flap.lineTo(page.right(), page.top() + fold);
    painter.setPen(QPen(edge, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(flap);

    const QColor color = FileTypeImage::bandColor(icon);
    // Decided in device pixels, not points: a 12-point badge has no name at ratio 1 but gets one
    // at ratio 2, where it is 24 pixels wide.
    const bool labelled = s >= kSmallestLabelledBadge;
    const QRectF band
        = labelled ? QRectF(s * 0.06, s * 0.50, s * 0.72, s * 0.30) : QRectF(s * 0.10, s * 0.52, s * 0.64, s * 0.24);
    painter.fillPath(continuousRoundedRect(band, s * 0.06), color);

    if (labelled) {
        const QString text = icon.badgeText();
        QFont font = UiFont::system(13, FontWeight::bold);
        // The pixel size set below replaces the 13 asked for above. It is cut to a whole number,
        // so a half step does not change it every time: at 32 pixels the size starts at 5.952 and
        // gives 5, then 5.452 still gives 5 and 4.952 gives 4.
        qreal fontSize = band.height() * 0.62;
        font.setPixelSize(std::max(1, static_cast<int>(fontSize)));
        // Shrink long names (EPUB, HTML) until they fit the band with a little margin.
        while (fontSize > 4 && QFontMetricsF(font).horizontalAdvance(text) > band.width() * 0.86) {
            fontSize -= 0.5;
            font.setPixelSize(std::max(1, static_cast<int>(fontSize)));
        }
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(band, Qt::AlignCenter, text);
    }
    return image;
}

} // namespace

FileTypeImage::FileTypeImage(FileTypeIcon icon, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FileTypeImage::setIcon(FileTypeIcon icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    update();
}

QSize FileTypeImage::sizeHint() const
{
    return { m_size, m_size };
}

QColor FileTypeImage::bandColor(FileTypeIcon icon)
{
    switch (icon) {
    case FileTypeIcon::pdf:
        return QColor::fromRgb(214, 58, 48);
    case FileTypeIcon::word:
        return QColor::fromRgb(43, 95, 200);
    case FileTypeIcon::odt:
        return QColor::fromRgb(22, 138, 173);
    case FileTypeIcon::epub:
        return QColor::fromRgb(72, 150, 70);
    case FileTypeIcon::markdown:
        return QColor::fromRgb(64, 64, 70);
    case FileTypeIcon::text:
        return QColor::fromRgb(130, 128, 122);
    case FileTypeIcon::html:
        return QColor::fromRgb(226, 110, 40);
    }
    // Reached just for a value that is none of the enumerators; it gets the grey of the text type.
    return QColor::fromRgb(130, 128, 122);
}

QPixmap FileTypeImage::pixmap(FileTypeIcon icon, int size, qreal devicePixelRatio)
{
    const QString key = icon.rawValue() + QLatin1Char('@') + QString::number(size) + QLatin1Char('x')
        + QString::number(devicePixelRatio, 'f', 2);
    if (const QPixmap* cached = badgeCache().object(key))
        return *cached;
    QPixmap pixmap = QPixmap::fromImage(renderBadge(icon, size * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The cache owns the object it is given and may delete it at once or later to stay within its
    // limit, so it receives a copy and the caller gets the local pixmap.
    badgeCache().insert(key, new QPixmap(pixmap), std::max(1, pixmap.width() * pixmap.height() * 4));
    return pixmap;
}

void FileTypeImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Rounding to whole pixels can leave the badge slightly off its target: 15 points at ratio 1.5
    // are 22.5 pixels, drawn as 23 and scaled back here.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, m_size, m_size), pixmap(m_icon, m_size, devicePixelRatioF()));
}

} // namespace lectoria
