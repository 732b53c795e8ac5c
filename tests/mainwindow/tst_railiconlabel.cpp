/*
 * Checks a rail icon label's colours twice for each combination of selected and filled: first as
 * values from the static look(), then as pixels of a label rendered into a transparent image. The
 * data function supplies the flags and expected colours, and Qt Test runs the test function once
 * per row.
 */
#include "mainwindow/RailIconLabel.h"
#include "ui/kit/Palette.h"

#include <QTest>

using namespace lectoria;

class RailIconLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filledWinsOverSelected_data();
    void filledWinsOverSelected();
};

void RailIconLabelTest::filledWinsOverSelected_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background"); // transparent: clear
    QTest::newRow("plain") << false << false << Palette::ink() << QColor(Qt::transparent);
    QTest::newRow("selected") << true << false << Palette::ink() << Palette::wash();
    QTest::newRow("filled") << false << true << Palette::white() << Palette::ink();
    // The deciding row: with both flags set, the colours must equal those of "filled" alone.
    QTest::newRow("filled and selected") << true << true << Palette::white() << Palette::ink();
}

void RailIconLabelTest::filledWinsOverSelected()
{
    QFETCH(bool, selected);
    QFETCH(bool, filled);
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    const RailIconLabel::Look look = RailIconLabel::look(selected, filled);
    QCOMPARE(look.foreground, foreground);
    // An empty background counts as transparent, so the "plain" row can share the colour column.
    QCOMPARE(look.background.value_or(QColor(Qt::transparent)), background);

    // Drawn: the square's inside takes the background, its rounded corners stay clear.
    RailIconLabel label(AppIcon::documents, selected, filled);
    QCOMPARE(label.size(), QSize(34, 34));
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Left edge at mid-height, outside the rounded corners and the area searched for the icon;
    // rgba() also compares alpha, so "plain" expects 0 here.
    QCOMPARE(image.pixelColor(3, 17).rgba(), background.rgba());
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    // The icon in the foreground colour somewhere in the middle.
    bool iconFound = false;
    // Scans the central 18 by 18 pixels, 8 to 25 each way, until one opaque pixel matches exactly;
    // blended edge pixels don't count.
    for (int y = 8; y < 26 && !iconFound; ++y) {
        for (int x = 8; x < 26 && !iconFound; ++x)
            iconFound = image.pixelColor(x, y).rgb() == foreground.rgb() && image.pixelColor(x, y).alpha() == 255;
    }
    QVERIFY(iconFound);
}

QTEST_MAIN(RailIconLabelTest)
#include "tst_railiconlabel.moc"
