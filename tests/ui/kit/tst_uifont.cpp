/*
 * Checks the fonts the interface is drawn with: their size in pixels, weight, letter spacing and
 * family. Besides the values stored in a QFont, the tests ask QFontInfo and the font metrics what
 * is really used, because a requested font may be replaced by another. Results therefore depend on
 * the fonts installed, and the family test has a branch for each case.
 */
#include "ui/kit/UiFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTest>

using namespace lectoria;

class UiFontTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizesAreDesignPoints_data();
    void sizesAreDesignPoints();
    void weightsAndTracking();
    void interfaceFaceIsInterWhenInstalled();
    void monospacedIsFixedPitch();
};

void UiFontTest::sizesAreDesignPoints_data()
{
    QTest::addColumn<qreal>("size");
    QTest::newRow("11") << 11.0;
    QTest::newRow("13") << 13.0;
    QTest::newRow("30") << 30.0;
    // UiFont::size() must give back 12.5 within 0.01, while the rendered size may be half a pixel
    // off, so 12 or 13 passes.
    QTest::newRow("fractional 12.5") << 12.5;
}

void UiFontTest::sizesAreDesignPoints()
{
    QFETCH(qreal, size);
    const QFont font = UiFont::system(size);
    QVERIFY(qAbs(UiFont::size(font) - size) < 0.01);
    // The font really renders at that many pixels (a point size of 13 would be a third larger).
    QVERIFY2(qAbs(QFontInfo(font).pixelSize() - size) <= 0.5, qPrintable(QString::number(QFontInfo(font).pixelSize())));
}

void UiFontTest::weightsAndTracking()
{
    QCOMPARE(UiFont::system(13, FontWeight::light).weight(), QFont::Light);
    QCOMPARE(UiFont::system(13, FontWeight::medium).weight(), QFont::Medium);
    QCOMPARE(UiFont::system(13, FontWeight::semibold).weight(), QFont::DemiBold);
    QCOMPARE(UiFont::system(13, FontWeight::bold).weight(), QFont::Bold);

    const QFont plain = UiFont::system(24);
    const QFont tight = UiFont::tracked(plain, -0.48);
    QCOMPARE(tight.letterSpacingType(), QFont::AbsoluteSpacing);
    // In these units -0.48 is -30.72, which has no exact form, so an error below one unit is
    // accepted.
    QVERIFY(qAbs(tight.letterSpacing() + 0.48) < 1.0 / 64); // stored in 1/64 units
    // Tracking applies per character: ten characters come out about 4.8 points narrower.
    const QString text = QStringLiteral("Lectoria 1");
    // Ten times 0.48 is 4.8; the bounds of 3.5 and 6 leave room for rounded advances.
    const qreal difference
        = QFontMetricsF(plain).horizontalAdvance(text) - QFontMetricsF(tight).horizontalAdvance(text);
    QVERIFY2(difference > 3.5 && difference < 6.0, qPrintable(QString::number(difference)));
}

void UiFontTest::interfaceFaceIsInterWhenInstalled()
{
    const QString resolved = QFontInfo(UiFont::system(13)).family();
    if (QFontDatabase::hasFamily(QStringLiteral("Inter")))
        QCOMPARE(resolved, QStringLiteral("Inter"));
    else
        QCOMPARE(UiFont::interfaceFamily(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

void UiFontTest::monospacedIsFixedPitch()
{
    const QFont mono = UiFont::monospaced(11, FontWeight::medium);
    // QFont::pixelSize() is -1 for a font sized in points, so this also requires a size set in
    // pixels.
    QCOMPARE(mono.pixelSize(), 11);
    QVERIFY(QFontInfo(mono).fixedPitch());
    const QFontMetricsF metrics(mono);
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("MMMM")));
}

QTEST_MAIN(UiFontTest)
#include "tst_uifont.moc"
