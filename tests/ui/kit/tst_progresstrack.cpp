/*
 * Checks how a progress bar paints its track and fill, and how it reads to assistive technologies.
 * Each data row gives a fraction and an optional track colour. The bar is rendered into an image,
 * and pixels of its middle row are compared on both sides of the expected fill edge. The
 * accessibility test builds a bar of its own and draws nothing.
 */
#include "ui/kit/Palette.h"
#include "ui/kit/ProgressTrack.h"

#include <QAccessible>
#include <QTest>

#include <limits>

using namespace lectoria;

// Test data columns are stored by meta type; this lets a row hold either a colour or none.
Q_DECLARE_METATYPE(std::optional<QColor>)

class ProgressTrackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void drawsTrackAndFill_data();
    void drawsTrackAndFill();
    void readsAsAProgressBar();
};

void ProgressTrackTest::drawsTrackAndFill_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<std::optional<QColor>>("track");
    QTest::addColumn<int>("filledTo"); // the fill covers x < filledTo at the middle row
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("below zero shows only the track") << -0.2 << std::optional<QColor>(Palette::track()) << 0;
    // The bar is resized to 300 wide, so a third fills 100.
    QTest::newRow("a third") << 1.0 / 3 << std::optional<QColor>(Palette::track()) << 100;
    QTest::newRow("past one fills the width") << 1.7 << std::optional<QColor>(Palette::track()) << 300;
    QTest::newRow("no track colour") << 0.5 << std::optional<QColor>() << 150;
    QTest::newRow("not a number is zero") << nan << std::optional<QColor>(Palette::track()) << 0;
    QTest::newRow("infinity fills the width")
        << std::numeric_limits<double>::infinity() << std::optional<QColor>(Palette::track()) << 300;
}

void ProgressTrackTest::drawsTrackAndFill()
{
    QFETCH(double, fraction);
    QFETCH(std::optional<QColor>, track);
    QFETCH(int, filledTo);
    ProgressTrack bar(fraction, 6, Palette::accent(), track);
    bar.resize(300, bar.height());
    QCOMPARE(bar.height(), 6);
    QCOMPARE(bar.fillWidth(), qreal(filledTo));

    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so where the bar paints nothing the
    // image stays transparent. The row without a track colour relies on this.
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int y = 3;
    // Away from the rounded ends and the fill's edge.
    for (int x : { 10, 60, 140, 200, 290 }) {
        const QColor pixel = image.pixelColor(x, y);
        // With filledTo at 150, x = 10, 60 and 140 must show the accent, and 200 and 290 must be
        // transparent.
        if (x < filledTo - 3)
            QCOMPARE(pixel.rgb(), Palette::accent().rgb());
        else if (x > filledTo + 3 && track)
            QCOMPARE(pixel.rgb(), track->rgb());
        else if (x > filledTo + 3)
            QCOMPARE(pixel.alpha(), 0);
    }
}

void ProgressTrackTest::readsAsAProgressBar()
{
    ProgressTrack bar(0.42, 3, Palette::accent(), Palette::track());
    bar.setAccessibleName(QStringLiteral("Progress"));
    bar.setAccessibleValue(QStringLiteral("42 percent"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Progress"));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("42 percent"));
}

QTEST_MAIN(ProgressTrackTest)
#include "tst_progresstrack.moc"
