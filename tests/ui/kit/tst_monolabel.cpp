/*
 * Checks a label that shows its text in capitals on a single line, in a small, slightly spaced
 * monospaced font, while its accessible name keeps the text as given. A table pairs inputs with
 * the text shown; font and colour are checked on a fixed label.
 */
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"

#include <QFontInfo>
#include <QTest>

using namespace lectoria;

class MonoLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capitalsOnOneLine_data();
    void capitalsOnOneLine();
    void monospacedAndTracked();
};

void MonoLabelTest::capitalsOnOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lower case") << "voice"
                                << "VOICE";
    QTest::newRow("mixed with symbols") << "pdf · 12 min listen · 3,456 words"
                                        << "PDF · 12 MIN LISTEN · 3,456 WORDS";
    QTest::newRow("line breaks become spaces") << "Headers\n& footers"
                                               << "HEADERS & FOOTERS";
    // Capitals can be longer than the input: six letters become seven here, so the two lengths
    // must not be taken as equal.
    QTest::newRow("sharp s") << "straße"
                             << "STRASSE";
}

void MonoLabelTest::capitalsOnOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    MonoLabel label(text, Palette::secondaryInk());
    QCOMPARE(label.text(), shown);
    QVERIFY(!label.wordWrap());
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QCOMPARE(label.accessibleName(), text);
    // The hint is exactly one font line high, with no margin added.
    QCOMPARE(label.sizeHint().height(), label.fontMetrics().height());
}

void MonoLabelTest::monospacedAndTracked()
{
    MonoLabel label(QStringLiteral("Details"), Palette::ink());
    QCOMPARE(label.font().pixelSize(), 11);
    QVERIFY(QFontInfo(label.font()).fixedPitch());
    QCOMPARE(label.font().letterSpacingType(), QFont::AbsoluteSpacing);
    // QFont keeps the spacing in steps of 1/64, so 0.55 does not come back exactly.
    QVERIFY(qAbs(label.font().letterSpacing() - 0.55) < 1.0 / 64);
    QCOMPARE(label.palette().color(QPalette::WindowText), Palette::ink());
}

QTEST_MAIN(MonoLabelTest)
#include "tst_monolabel.moc"
