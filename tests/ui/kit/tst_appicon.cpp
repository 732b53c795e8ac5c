/*
 * Checks the set of icons and the tinted drawings made from it. A scan over the pixels counts what
 * a glyph covers and picks its most opaque pixel, whose colour is then compared with the tint. The
 * cases go from names and resources to single pixmaps, then to the widget and to QIcon, and end
 * with the cache, where equal cache keys show that a drawing was reused.
 */
#include "base/AppIcon.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace lectoria;

namespace {

// The darkest-covered pixel's colour and how many pixels the glyph covers.
struct Coverage {
    int covered = 0;
    QColor strongest;
};

// The comparison of alpha is strict, so the first of several equally opaque pixels wins, in
// reading order. A fully transparent image gives a count of 0 and leaves the colour invalid.
Coverage coverage(const QImage& image)
{
    Coverage result;
    int bestAlpha = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // pixelColor undoes premultiplied alpha, so the colour of a partly covered pixel can
            // be compared with the tint directly.
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 0)
                ++result.covered;
            if (pixel.alpha() > bestAlpha) {
                bestAlpha = pixel.alpha();
                result.strongest = pixel;
            }
        }
    }
    return result;
}

} // namespace

class AppIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyIconResolvesToAGlyph();
    void rawValues();
    void tintedIconTakesTheColour_data();
    void tintedIconTakesTheColour();
    void widgetDrawsInTheForegroundColour();
    void pixmapsAreCachedPerSizeColourAndRatio();
};

void AppIconTest::everyIconResolvesToAGlyph()
{
    // A fixed number: whoever adds or removes an icon has to change it too.
    QCOMPARE(AppIcon::allCases().size(), 28);
    for (AppIcon icon : AppIcon::allCases()) {
        const QString path = IconImage::resourcePath(icon);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // A file can exist and still not be an SVG, so it is parsed as well. The path serves as
        // the message, to name the icon that failed.
        QSvgRenderer renderer(path);
        QVERIFY2(renderer.isValid(), qPrintable(path));
        // Drawn, it covers part of its square and not all of it.
        const QImage image = IconImage::pixmap(icon, 24, Qt::black, 1.0).toImage();
        const int covered = coverage(image).covered;
        // More than 20 of the 576 pixels rules out an empty drawing, fewer than 576 a filled
        // square.
        QVERIFY2(covered > 20 && covered < 24 * 24, qPrintable(icon.rawValue()));
    }
}

void AppIconTest::rawValues()
{
    QCOMPARE(AppIcon(AppIcon::checkmark).rawValue(), QStringLiteral("Tick02"));
    QCOMPARE(IconImage::resourcePath(AppIcon::chevronDown), QStringLiteral(":/icons/hugeicons/ArrowDown01.svg"));
    // This also proves the raw values distinct: if two icons shared one, it could lead back to
    // only one of them.
    for (AppIcon icon : AppIcon::allCases())
        QCOMPARE(AppIcon::fromRawValue(icon.rawValue()), std::optional<AppIcon>(icon));
    // The match is exact. A different case, an empty text or an unknown name gives nullopt and no
    // default icon.
    QCOMPARE(AppIcon::fromRawValue(u"tick02"), std::nullopt);
    QCOMPARE(AppIcon::fromRawValue(u""), std::nullopt);
    QCOMPARE(AppIcon::fromRawValue(u"Tick03"), std::nullopt);
}

void AppIconTest::tintedIconTakesTheColour_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("warning") << Palette::warning() << 1.0;
    QTest::newRow("accent at twice the resolution") << Palette::accent() << 2.0;
    QTest::newRow("ink") << Palette::ink() << 1.0;
}

void AppIconTest::tintedIconTakesTheColour()
{
    QFETCH(QColor, color);
    QFETCH(qreal, ratio);
    const QPixmap pixmap = IconImage::pixmap(AppIcon::checkmark, 14, color, ratio);
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(14, 14));
    // At a ratio of 2 the pixmap holds 28 × 28 pixels, yet it is laid out as 14 × 14 because it
    // carries its ratio.
    QCOMPARE(pixmap.size(), QSize(qRound(14 * ratio), qRound(14 * ratio)));
    const Coverage drawn = coverage(pixmap.toImage());
    QVERIFY(drawn.covered > 0);
    // The strokes are thinner than a pixel at this size; where they cover most, the pixel is the
    // colour itself (up to the rounding of a partly covered pixel).
    QVERIFY2(drawn.strongest.alpha() > 150, qPrintable(QString::number(drawn.strongest.alpha())));
    // At an alpha of 151 one step of a premultiplied channel is worth 255 / 151, about 1.7 steps
    // of the plain colour, so a tolerance of 2 takes in the rounding.
    QVERIFY(qAbs(drawn.strongest.red() - color.red()) <= 2);
    QVERIFY(qAbs(drawn.strongest.green() - color.green()) <= 2);
    QVERIFY(qAbs(drawn.strongest.blue() - color.blue()) <= 2);
}

void AppIconTest::widgetDrawsInTheForegroundColour()
{
    QWidget parent;
    QPalette palette;
    palette.setColor(QPalette::WindowText, Palette::warning());
    parent.setPalette(palette);
    // As a child the icon inherits the parent's palette, which is the only place the colour is
    // given so far. The parent also deletes it.
    auto* icon = new IconImage(AppIcon::warning, 15, &parent);
    QCOMPARE(icon->size(), QSize(15, 15));
    QCOMPARE(icon->effectiveColor(), Palette::warning());

    QImage image(icon->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; without this the scan would count leftover bytes as
    // glyph.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the background unpainted, so the alpha
    // found is that of the glyph alone.
    icon->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const Coverage drawn = coverage(image);
    QVERIFY(drawn.covered > 0);
    QVERIFY(qAbs(drawn.strongest.red() - Palette::warning().red()) <= 2);
    QVERIFY(qAbs(drawn.strongest.green() - Palette::warning().green()) <= 2);
    QVERIFY(qAbs(drawn.strongest.blue() - Palette::warning().blue()) <= 2);

    // Buttons and menus take the same glyph as an icon of any size.
    const QImage fromIcon = IconImage::qIcon(AppIcon::warning, Palette::warning()).pixmap(32, 32).toImage();
    QVERIFY(coverage(fromIcon).covered > 0);
    QVERIFY(qAbs(coverage(fromIcon).strongest.red() - Palette::warning().red()) <= 2);

    // A fixed colour wins over the palette.
    icon->setColor(Palette::accent());
    QCOMPARE(icon->effectiveColor(), Palette::accent());
}

void AppIconTest::pixmapsAreCachedPerSizeColourAndRatio()
{
    const QPixmap first = IconImage::pixmap(AppIcon::search, 15, Palette::ink(), 1.0);
    QCOMPARE(IconImage::pixmap(AppIcon::search, 15, Palette::ink(), 1.0).cacheKey(), first.cacheKey());
    // From here each line changes one part of the first request: the size, the colour, then the
    // ratio. A part missing from the cache's key would hand back a pixmap drawn for something
    // else.
    QVERIFY(IconImage::pixmap(AppIcon::search, 16, Palette::ink(), 1.0).cacheKey() != first.cacheKey());
    QVERIFY(IconImage::pixmap(AppIcon::search, 15, Palette::accent(), 1.0).cacheKey() != first.cacheKey());
    QVERIFY(IconImage::pixmap(AppIcon::search, 15, Palette::ink(), 2.0).cacheKey() != first.cacheKey());
}

QTEST_MAIN(AppIconTest)
#include "tst_appicon.moc"
