/*
 * Draws the logo and the sign-in illustration in code at the screen's pixel ratio. For each, a
 * function renders into an image tagged with that ratio, and a widget's paint event calls it anew,
 * so a changed ratio is picked up by the next paint. The logo is rendered at its final size, while
 * the illustration is rendered at its natural size and scaled by its widget.
 */
#include "mainwindow/screens/SignInArtwork.h"

#include "ui/kit/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace lectoria {

QImage lectoriaLogo(int size, const QColor& color, qreal devicePixelRatio)
{
    // The buffer grows with the ratio while drawing stays in points: size 22 at ratio 2 gives 44
    // by 44 pixels. The fill is needed because a new QImage holds undefined pixels.
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 22.0, size / 22.0);
    // An open book whose right page turns into three sound bars.
    QPainterPath book;
    book.moveTo(2, 5);
    book.cubicTo(5, 3.5, 8.5, 3.5, 11, 5.5);
    book.lineTo(11, 18.5);
    book.cubicTo(8.5, 16.5, 5, 16.5, 2, 18);
    book.closeSubpath();
    painter.fillPath(book, color);
    // Each pair is a top and a number 4 above the bottom: the first bar starts at 6.5, is 12.5 -
    // 6.5 + 4 = 10 high and ends at 16.5. The third bar starts at x 19.4 and ends at 21.6, just
    // inside the 22-unit grid.
    const qreal bars[][2] = { { 6.5, 12.5 }, { 4.0, 15.0 }, { 8.0, 11.0 } };
    qreal x = 13;
    for (const auto& bar : bars) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, bar[0], 2.2, bar[1] - bar[0] + 4.0), 1.1, 1.1);
        painter.fillPath(path, color);
        x += 3.2;
    }
    return image;
}

LectoriaLogo::LectoriaLogo(int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
}

QSize LectoriaLogo::sizeHint() const
{
    return { m_size, m_size };
}

void LectoriaLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), lectoriaLogo(m_size, palette().color(QPalette::WindowText), devicePixelRatioF()));
}

SignInArtwork::SignInArtwork(int maxHeight, QWidget* parent)
    : QWidget(parent)
    , m_maxHeight(maxHeight)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(QString());
}

QSize SignInArtwork::sizeHint() const
{
    return { kNaturalSize.width(), heightForWidth(kNaturalSize.width()) };
}

int SignInArtwork::heightForWidth(int width) const
{
    return qMin(m_maxHeight, width * kNaturalSize.height() / kNaturalSize.width());
}

QImage SignInArtwork::image(qreal devicePixelRatio)
{
    QImage image(kNaturalSize * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // A sheet behind, tilted, and a page in front with lines of text, one line marked as spoken.
    const QColor ink = Palette::ink();
    const QColor soft = Palette::accentSoft();
    // The tilt turns about (120, 150) and is undone by the restore, so the page in front stays
    // upright.
    p.save();
    p.translate(120, 150);
    p.rotate(-8);
    p.setPen(QPen(Palette::hairline(), 1.5));
    p.setBrush(QColor(0xEE, 0xEB, 0xE4));
    p.drawRoundedRect(QRectF(-80, -105, 150, 200), 8, 8);
    p.restore();

    const QRectF page(70, 60, 150, 200);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(page, 8, 8);
    p.setPen(Qt::NoPen);
    const qreal widths[] = { 110, 96, 118, 70, 104, 112, 88, 60 };
    for (int i = 0; i < 8; ++i) {
        const QRectF line(page.left() + 18, page.top() + 26 + i * 20, widths[i], 6);
        if (i == 3) {
            p.setBrush(soft);
            // The fourth line starts at y 146 and its band runs from 140 to 158, clear of the
            // neighbours, which end at 132 and start at 166. The band goes first so that the line
            // lies on top.
            p.drawRoundedRect(line.adjusted(-5, -6, 5, 6), 5, 5);
            p.setBrush(Palette::accent());
        } else {
            p.setBrush(QColor(0xC9, 0xC5, 0xBC));
        }
        p.drawRoundedRect(line, 3, 3);
    }

    // Sound leaving the page's edge.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // The rectangle shifts with r so that all arcs share the centre (226, 126), with radii 22,
        // 40 and 58. drawArc counts in sixteenths of a degree, so each spans -50 to 50 degrees and
        // bulges right.
        const qreal r = 22 + i * 18;
        p.setPen(QPen(i == 0 ? Palette::accent() : ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(page.right() - r + 6, 126 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    return image;
}

void SignInArtwork::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QSizeF fit = QSizeF(kNaturalSize).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // With a cap of 200, a widget 320 by 250 first fits 250 by 250, then 200 by 200, which lands
    // at x 120 and y 25.
    if (fit.height() > m_maxHeight)
        fit = fit.scaled(QSizeF(width(), m_maxHeight), Qt::KeepAspectRatio);
    const QRectF target(width() - fit.width(), (height() - fit.height()) / 2, fit.width(), fit.height());
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawImage(target, image(devicePixelRatioF()));
}

} // namespace lectoria
