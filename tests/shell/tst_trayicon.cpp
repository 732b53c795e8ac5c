// The tray's glyph on the panels it may sit in: in the ink a panel declares, and readable on light
// and dark panels where it declares none.
#include "shell/TrayIcon.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lectoria;

namespace {

double luminance(const QColor& color)
{
    const auto channel
        = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The contrast ratio of two opaque colours, 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

// The glyph drawn on a panel of `panel`: how many pixels stand out from the panel by a contrast of
// 3 or more, for each pixel a plain glyph of one ink covers (at least half of it).
double legibleShare(const QImage& glyph, const QColor& panel)
{
    QImage shown(glyph.size(), QImage::Format_ARGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(QPoint(0, 0), glyph);
    const QImage plain = TrayIcon::glyph(glyph.width(), QColor(Qt::black));
    int covered = 0;
    int standingOut = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x) {
            if (plain.pixelColor(x, y).alphaF() >= 0.5)
                ++covered;
            if (contrast(shown.pixelColor(x, y), panel) >= 3)
                ++standingOut;
        }
    }
    return covered == 0 ? 0 : double(standingOut) / covered;
}

} // namespace

class TrayIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readableOnThePanel_data();
    void readableOnThePanel();
    void namedAfterTheSymbolicIconWhereTheThemeHasIt();
};

void TrayIconTest::readableOnThePanel_data()
{
    QTest::addColumn<QColor>("panel");
    QTest::addColumn<std::optional<QColor>>("declaredInk");

    // Panels that declare the ink of their icons, as trays that follow a theme do.
    QTest::newRow("light panel, dark ink") << QColor(0xf6, 0xf5, 0xf4) << std::optional(QColor(0x2e, 0x34, 0x36));
    QTest::newRow("dark panel, light ink") << QColor(0x24, 0x24, 0x24) << std::optional(QColor(0xee, 0xee, 0xec));
    // Panels that say nothing: one glyph must do for both.
    QTest::newRow("light panel, no ink declared") << QColor(0xf6, 0xf5, 0xf4) << std::optional<QColor>();
    QTest::newRow("white panel, no ink declared") << QColor(Qt::white) << std::optional<QColor>();
    QTest::newRow("dark panel, no ink declared") << QColor(0x24, 0x24, 0x24) << std::optional<QColor>();
    QTest::newRow("black panel, no ink declared") << QColor(Qt::black) << std::optional<QColor>();
}

void TrayIconTest::readableOnThePanel()
{
    QFETCH(QColor, panel);
    QFETCH(std::optional<QColor>, declaredInk);

    for (int pixels : { 16, 22, 24, 48 }) {
        const QImage glyph = TrayIcon::glyph(pixels, declaredInk);
        QCOMPARE(glyph.size(), QSize(pixels, pixels));
        const double share = legibleShare(glyph, panel);
        QVERIFY2(share >= 0.6, qPrintable(QStringLiteral("%1 px: %2").arg(pixels).arg(share)));
        if (!declaredInk)
            continue;
        // In the declared ink itself, as the panel's own icons are.
        QColor darkest = Qt::transparent;
        for (int y = 0; y < pixels; ++y) {
            for (int x = 0; x < pixels; ++x) {
                const QColor pixel = glyph.pixelColor(x, y);
                if (pixel.alpha() > darkest.alpha())
                    darkest = pixel;
            }
        }
        QCOMPARE(darkest.rgb(), declaredInk->rgb());
    }
    // The icon the tray gets draws the same.
    const QImage fromIcon = TrayIcon::icon(declaredInk).pixmap(22, 22).toImage();
    QVERIFY(legibleShare(fromIcon.convertToFormat(QImage::Format_ARGB32_Premultiplied), panel) >= 0.6);
}

// Trays that draw icons by name (and colour symbolic ones to suit the panel) get the name, where the
// icon theme has it; elsewhere they get pictures only.
void TrayIconTest::namedAfterTheSymbolicIconWhereTheThemeHasIt()
{
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QTemporaryDir icons;
    QIcon::setThemeSearchPaths({ icons.path() });
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QCOMPARE(TrayIcon::icon(std::nullopt).name(), QString());

    const QString theme = icons.filePath(QStringLiteral("hicolor"));
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/symbolic/apps")));
    QFile index(theme + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n"
                "[symbolic/apps]\nMinSize=8\nSize=16\nMaxSize=512\nType=Scalable\n");
    index.close();
    const QString source = qEnvironmentVariable("LECTORIA_SOURCE_DIR")
        + QStringLiteral("/resources/app/app.lectoria.Lectoria-symbolic.svg");
    QVERIFY(QFile::copy(source, theme + QStringLiteral("/symbolic/apps/") + TrayIcon::symbolicIconName + ".svg"));
    // Qt looks the theme up again after a change of the search paths.
    QIcon::setThemeSearchPaths({ icons.path() });
    QCOMPARE(TrayIcon::icon(std::nullopt).name(), TrayIcon::symbolicIconName);
    QCOMPARE(TrayIcon::icon(QColor(Qt::black)).name(), TrayIcon::symbolicIconName);

    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

QTEST_MAIN(TrayIconTest)
#include "tst_trayicon.moc"
