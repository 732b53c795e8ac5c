/*
 * Feeds PageSetup::fromDocumentAttributes maps whose entries are missing, wrongly typed, not
 * finite or out of range, and compares the resulting paper and margins. Each row starts from an
 * empty map or from four equal margins and sets at most one further entry, so the expected value
 * shows what a bad entry falls back to: 612 by 792 for the paper, 72 for a margin.
 */
#include "documents/PageSetup.h"

#include <QTest>

#include <limits>

using namespace lectoria;

class PageSetupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromDocumentAttributes_data();
    void fromDocumentAttributes();
};

void PageSetupTest::fromDocumentAttributes_data()
{
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<PageSetup>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto margins = [](double value) {
        return QVariantMap { { PageSetup::topMarginKey, value }, { PageSetup::leftMarginKey, value },
            { PageSetup::bottomMarginKey, value }, { PageSetup::rightMarginKey, value } };
    };
    // The map is taken by value and insert replaces an existing key, so a row alters only its own
    // copy.
    const auto with = [](QVariantMap map, const QString& key, const QVariant& value) {
        map.insert(key, value);
        return map;
    };

    QTest::newRow("empty") << QVariantMap() << PageSetup();
    QTest::newRow("A4 with own margins") << with(margins(50), PageSetup::paperSizeKey, QSizeF(595, 842))
                                         << PageSetup { { 595, 842 }, 50, 50, 50, 50 };
    QTest::newRow("zero paper") << with(margins(50), PageSetup::paperSizeKey, QSizeF(0, 0))
                                << PageSetup { { 612, 792 }, 50, 50, 50, 50 };
    QTest::newRow("paper that is not a size") << with({}, PageSetup::paperSizeKey, QString("A4")) << PageSetup();
    // 400 on both sides needs 800, more than the 612 of width and the 792 of height, so all four
    // margins return to 72.
    QTest::newRow("margins of 400 leave no text area") << margins(400) << PageSetup();
    // The expected margins are listed top, left, bottom, right; only the bad one is replaced.
    QTest::newRow("one negative margin") << with(margins(36), PageSetup::leftMarginKey, -5.0)
                                         << PageSetup { { 612, 792 }, 36, 72, 36, 36 };
    QTest::newRow("margin given as text")
        << with(margins(36), PageSetup::topMarginKey, QString("36")) << PageSetup { { 612, 792 }, 72, 36, 36, 36 };
    QTest::newRow("NaN margin") << with(margins(36), PageSetup::rightMarginKey, nan)
                                << PageSetup { { 612, 792 }, 36, 36, 36, 72 };
    QTest::newRow("integer margins") << margins(10) << PageSetup { { 612, 792 }, 10, 10, 10, 10 };
    // Even the default margins need 72 + 72 = 144 of the 100 available, so the paper falls back
    // too.
    QTest::newRow("100 by 100 paper") << with({}, PageSetup::paperSizeKey, QSizeF(100, 100)) << PageSetup();
    // An infinite side is not capped like the large one below: the whole paper size falls back.
    QTest::newRow("infinite paper") << with({}, PageSetup::paperSizeKey, QSizeF(inf, 792)) << PageSetup();
    QTest::newRow("NaN paper") << with({}, PageSetup::paperSizeKey, QSizeF(nan, nan)) << PageSetup();
    QTest::newRow("infinite margin") << with(margins(36), PageSetup::bottomMarginKey, inf)
                                     << PageSetup { { 612, 792 }, 36, 36, 72, 36 };
    QTest::newRow("absurd paper is capped")
        << with({}, PageSetup::paperSizeKey, QSizeF(1e12, 900)) << PageSetup { { 14'400, 900 }, 72, 72, 72, 72 };
    // Two margins of 1e9 would fit within 1e12 but not within the capped 14,400, so they fall back
    // while the paper stays capped.
    QTest::newRow("huge margins on capped paper fall back") << with(margins(1e9), PageSetup::paperSizeKey,
        QSizeF(1e12, 1e12)) << PageSetup { { 14'400, 14'400 }, 72, 72, 72, 72 };
}

void PageSetupTest::fromDocumentAttributes()
{
    QFETCH(QVariantMap, attributes);
    QFETCH(PageSetup, expected);
    const PageSetup setup = PageSetup::fromDocumentAttributes(attributes);
    QCOMPARE(setup.paperSize, expected.paperSize);
    QCOMPARE(setup, expected);
}

QTEST_GUILESS_MAIN(PageSetupTest)
#include "tst_pagesetup.moc"
