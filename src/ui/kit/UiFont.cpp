/*
 * Builds fonts from sizes in logical pixels and converts such sizes to and from what QFont stores.
 * system and monospaced pick a face and share withWeight for the rest; setSize and size are
 * inverses as long as the primary screen's logical resolution stays the same.
 */
#include "ui/kit/UiFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace lectoria {

namespace {

qreal logicalDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    // Without a screen, 96 dots per inch makes one pixel 0.75 typographic points.
    return 96.0;
}

QFont withWeight(QFont font, qreal size, FontWeight weight)
{
    UiFont::setSize(font, size);
    font.setWeight(UiFont::qtWeight(weight));
    // The desktop's fixed font may come with a style of its own; slant and kerning are set
    // explicitly so that it does not carry over.
    font.setItalic(false);
    font.setKerning(true);
    return font;
}

} // namespace

QString UiFont::interfaceFamily()
{
    // Worked out on the first call and kept for the process, so a font installed or chosen later
    // is not picked up. The font database needs the QGuiApplication to exist by then.
    static const QString family = [] {
        const QString inter = QStringLiteral("Inter");
        if (QFontDatabase::hasFamily(inter))
            return inter;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont UiFont::system(qreal size, FontWeight weight)
{
    QFont font(interfaceFamily());
    font.setStyleHint(QFont::SansSerif);
    return withWeight(font, size, weight);
}

QFont UiFont::monospaced(qreal size, FontWeight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return withWeight(font, size, weight);
}

QFont UiFont::tracked(QFont font, qreal tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void UiFont::setSize(QFont& font, qreal size)
{
    const qreal whole = std::round(size);
    // QFont takes pixel sizes as integers above zero, so other sizes go through points: 13 becomes
    // 13 pixels, while 12.5 at 96 dots per inch becomes 12.5 * 72 / 96 = 9.375 points.
    if (std::abs(size - whole) < 1e-6 && whole >= 1)
        font.setPixelSize(static_cast<int>(whole));
    else
        font.setPointSizeF(size * 72.0 / logicalDpi());
}

qreal UiFont::size(const QFont& font)
{
    // pixelSize() is -1 for a font sized in points; 9.375 points then gives back 12.5.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont::Weight UiFont::qtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::light:
        return QFont::Light;
    case FontWeight::regular:
        return QFont::Normal;
    case FontWeight::medium:
        return QFont::Medium;
    case FontWeight::semibold:
        return QFont::DemiBold;
    case FontWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

} // namespace lectoria
