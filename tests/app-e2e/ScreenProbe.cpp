/*
 * Copies part of the primary screen into an image and searches such an image for a colour. grab()
 * converts to 32-bit pixels, which regionOf() relies on when it reads each row as an array of
 * QRgb.
 */
#include "ScreenProbe.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>

namespace lectoria::test::screenprobe {

QImage grab(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

std::optional<QRect> regionOf(const QImage& picture, const QColor& colour, int tolerance)
{
    const QRgb wanted = colour.rgb();
    // Starts inside out, so the first match sets all four edges and right stays -1 only when
    // nothing matched. Matches at (3, 5) and (7, 2) give a rectangle 5 wide and 4 high, as both
    // corners are inclusive.
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = line[x];
            if (std::abs(qRed(pixel) - qRed(wanted)) > tolerance || std::abs(qGreen(pixel) - qGreen(wanted)) > tolerance
                || std::abs(qBlue(pixel) - qBlue(wanted)) > tolerance)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace lectoria::test::screenprobe
