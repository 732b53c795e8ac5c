/*
 * Checks how the reader's font choices map to stored names and to real fonts. The list from
 * allDesktopReaderFontFamilies drives the name and size tests, so a new choice enters both. The
 * later tests compare readerFont's answer with the fonts installed on the machine, first by
 * requested family, then by the face actually drawn.
 */
#include "app/DesktopReaderFontFamily.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace lectoria;

class ReaderFontTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesRoundTrip();
    void fontOfEveryFamily_data();
    void fontOfEveryFamily();
    void missingFontFallsBackToTheSystemFont();
    void namedDesignsLookApart();
};

void ReaderFontTest::namesRoundTrip()
{
    const QStringList expected { "serif", "newYork", "charter", "sansSerif", "avenir", "monospaced" };
    QStringList names;
    for (DesktopReaderFontFamily family : allDesktopReaderFontFamilies()) {
        names << desktopReaderFontFamilyName(family);
        QCOMPARE(desktopReaderFontFamilyFromName(names.last()), family);
    }
    // Pins both the spelling and the order of the names; a new or moved choice fails here until
    // the list is updated.
    QCOMPARE(names, expected);
    // Lookup is exact: a different case, a font's own name or an empty string gives no family.
    QCOMPARE(desktopReaderFontFamilyFromName(u"Serif"), std::nullopt);
    QCOMPARE(desktopReaderFontFamilyFromName(u"georgia"), std::nullopt);
    QCOMPARE(desktopReaderFontFamilyFromName(u""), std::nullopt);
}

void ReaderFontTest::fontOfEveryFamily_data()
{
    QTest::addColumn<DesktopReaderFontFamily>("family");
    QTest::addColumn<double>("size");
    for (DesktopReaderFontFamily family : allDesktopReaderFontFamilies()) {
        const QByteArray name = desktopReaderFontFamilyName(family).toUtf8();
        QTest::newRow(name + " 12") << family << 12.0;
        QTest::newRow(name + " 24") << family << 24.0;
    }
    // QFont holds pixel sizes as int, so a fractional size can only pass through the point size
    // branch of the test.
    QTest::newRow("sansSerif 17.5") << DesktopReaderFontFamily::sansSerif << 17.5;
}

void ReaderFontTest::fontOfEveryFamily()
{
    QFETCH(DesktopReaderFontFamily, family);
    QFETCH(double, size);
    const QFont font = readerFont(family, size);
    QCOMPARE(font.weight(), QFont::Normal);
    QCOMPARE(font.style(), QFont::StyleNormal);
    // The requested size in logical pixels, whichever way it was set.
    if (font.pixelSize() > 0) {
        QCOMPARE(double(font.pixelSize()), size);
    } else {
        // pixelSize() is -1 for a font set in points, so the size is converted back: at 96 dpi, 9
        // pt gives 9 * 96 / 72 = 12 pixels.
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        QVERIFY2(qAbs(font.pointSizeF() * dpi / 72.0 - size) < 0.01, qPrintable(QString::number(font.pointSizeF())));
    }
}

void ReaderFontTest::missingFontFallsBackToTheSystemFont()
{
    const QString systemFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const struct {
        DesktopReaderFontFamily family;
        QStringList wanted;
    } cases[] = {
        { DesktopReaderFontFamily::serif, { "Georgia" } },
        { DesktopReaderFontFamily::charter, { "Charter-Roman", "Charter", "Charis SIL" } },
        { DesktopReaderFontFamily::avenir, { "AvenirNext-Regular", "Manrope" } },
    };
    for (const auto& entry : cases) {
        // The first installed name wins and the system font stands when none is: with only Charis
        // SIL present, charter expects Charis SIL.
        QString expected = systemFamily;
        for (const QString& wanted : entry.wanted) {
            if (QFontDatabase::hasFamily(wanted)) {
                expected = wanted;
                break;
            }
        }
        const QFont font = readerFont(entry.family, 17);
        QCOMPARE(font.family(), expected);
        // Holds for a whole size set in pixels; one set in points would report -1.
        QCOMPARE(font.pixelSize(), 17);
    }
    QCOMPARE(readerFont(DesktopReaderFontFamily::sansSerif, 17).family(), systemFamily);
    QCOMPARE(readerFont(DesktopReaderFontFamily::monospaced, 17).family(),
        QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

// The faces the picker offers by name are drawn in faces of their own, none of them the system font
// or another choice's face: what is drawn, not what was asked for.
void ReaderFontTest::namedDesignsLookApart()
{
    const QString system = QFontInfo(readerFont(DesktopReaderFontFamily::sansSerif, 17)).family();
    QStringList drawn;
    for (DesktopReaderFontFamily family :
        { DesktopReaderFontFamily::newYork, DesktopReaderFontFamily::charter, DesktopReaderFontFamily::avenir }) {
        // QFontInfo reports the font matched for drawing, while QFont::family() would repeat the
        // requested name even if it were missing.
        const QString face = QFontInfo(readerFont(family, 17)).family();
        QVERIFY2(face != system, qPrintable(desktopReaderFontFamilyName(family) + " is drawn in " + face));
        QVERIFY2(!drawn.contains(face), qPrintable(desktopReaderFontFamilyName(family) + " shares " + face));
        // Added after the checks, so each face is compared only with those of earlier choices,
        // which covers every pair.
        drawn << face;
    }
}

QTEST_MAIN(ReaderFontTest)
#include "tst_readerfont.moc"
