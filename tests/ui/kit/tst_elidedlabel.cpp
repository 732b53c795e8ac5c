/*
 * Checks how text is broken into lines and shortened to fit a width and a number of lines. The
 * layout is a static function of text, font, width, limit and mode, so all cases but the last call
 * it without a widget; the last one checks that the label's height and shown lines follow each
 * change. Widths are counted in characters of a fixed-pitch font, so the expected breaks can be
 * worked out by hand.
 */
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/UiFont.h"

#include <QFontMetricsF>
#include <QTest>

using namespace lectoria;

namespace {

// A fixed-pitch font makes widths a count of characters.
QFont font()
{
    return UiFont::monospaced(12);
}
// The extra half pixel keeps a line of exactly count characters from being broken by a rounding
// difference in the metrics.
qreal columns(int count)
{
    return QFontMetricsF(font()).horizontalAdvance(QString(count, QLatin1Char('x'))) + 0.5;
}

const QString longText = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the cat watches from the warm windowsill above the garden");

} // namespace

class ElidedLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineCounts_data();
    void lineCounts();
    void tailEndsInAnEllipsisOnTheLastLine();
    void middleKeepsBothEnds();
    void neverSplitsACharacter();
    void widgetHeightFollowsItsLines();
};

void ElidedLabelTest::lineCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximumLines");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short, room for two") << QStringLiteral("Pasted Text") << 2 << int(Qt::ElideRight) << 1 << false;
    // Empty text still gives one line, not none.
    QTest::newRow("empty") << QString() << 2 << int(Qt::ElideRight) << 1 << false;
    // "The quick brown fox" takes 19 of the 20 columns and "jumps over the dog" 18, so two lines
    // hold it all and nothing is cut.
    QTest::newRow("exactly two lines") << QStringLiteral("The quick brown fox jumps over the dog") << 2
                                       << int(Qt::ElideRight) << 2 << false;
    QTest::newRow("long, two lines, tail") << longText << 2 << int(Qt::ElideRight) << 2 << true;
    QTest::newRow("long, one line, tail") << longText << 1 << int(Qt::ElideRight) << 1 << true;
    QTest::newRow("long, three lines, middle") << longText << 3 << int(Qt::ElideMiddle) << 3 << true;
    // A limit of 0 means no limit. At 20 columns the lines are: The quick brown fox / jumps over
    // the lazy / dog while the cat / watches from the / warm windowsill / above the garden.
    QTest::newRow("long, no limit") << longText << 0 << int(Qt::ElideRight) << 6 << false;
    // Fifty letters without a space need three lines of 20, so the word is broken inside and then
    // cut at the second line.
    QTest::newRow("one word longer than a line")
        << QString(50, QLatin1Char('a')) << 2 << int(Qt::ElideRight) << 2 << true;
    // Each of the words fits the width; the limit alone removes the third.
    QTest::newRow("line breaks count as lines")
        << QStringLiteral("one\ntwo\nthree") << 2 << int(Qt::ElideRight) << 2 << true;
    // The pair \r\n is one break. Counted as two it would make three lines and bring in an
    // ellipsis.
    QTest::newRow("line breaks within the limit")
        << QStringLiteral("one\r\ntwo") << 2 << int(Qt::ElideRight) << 2 << false;
}

void ElidedLabelTest::lineCounts()
{
    QFETCH(QString, text);
    QFETCH(int, maximumLines);
    QFETCH(int, mode);
    QFETCH(int, lines);
    QFETCH(bool, elided);
    const qreal width = columns(20);
    const ElidedLabel::Layout layout
        = ElidedLabel::layoutText(text, font(), width, maximumLines, static_cast<Qt::TextElideMode>(mode));
    QCOMPARE(layout.lines.size(), lines);
    QCOMPARE(layout.elided, elided);
    const QFontMetricsF metrics(font());
    // A line may keep the space it was broken at, which can reach past the width unseen; trimming
    // leaves it out of the measurement.
    for (const QString& line : layout.lines)
        QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= width, qPrintable(line));
    // The lines are joined because the ellipsis is not bound to the last one: in the middle mode
    // it can stand on an earlier line.
    if (elided && mode != Qt::ElideNone)
        QVERIFY(layout.lines.join(QString()).contains(QChar(0x2026)));
}

void ElidedLabelTest::tailEndsInAnEllipsisOnTheLastLine()
{
    const ElidedLabel::Layout layout = ElidedLabel::layoutText(longText, font(), columns(20), 2, Qt::ElideRight);
    QCOMPARE(layout.lines.at(0).trimmed(), QStringLiteral("The quick brown fox"));
    QVERIFY(layout.lines.at(1).startsWith(QStringLiteral("jumps over the")));
    QVERIFY(layout.lines.at(1).endsWith(QChar(0x2026)));

    // A line break after the last allowed line: that line's words, then the ellipsis.
    const ElidedLabel::Layout broken
        = ElidedLabel::layoutText(QStringLiteral("one\ntwo\nthree"), font(), columns(20), 2, Qt::ElideRight);
    // "two" would fit as it is; its ellipsis stands for the lost third line and not for a lack of
    // width.
    QCOMPARE(broken.lines, QStringList({ QStringLiteral("one"), QStringLiteral("two…") }));
}

void ElidedLabelTest::middleKeepsBothEnds()
{
    const QString fileName = QStringLiteral("Quarterly report of the northern region, final revised edition.pdf");
    // The name has 66 characters and two lines of 20 hold 40, so a part in the middle has to go.
    const ElidedLabel::Layout layout = ElidedLabel::layoutText(fileName, font(), columns(20), 2, Qt::ElideMiddle);
    QCOMPARE(layout.lines.size(), 2);
    QVERIFY(layout.elided);
    const QString shown = layout.lines.join(QString());
    QVERIFY2(shown.startsWith(QStringLiteral("Quarterly")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("edition.pdf")), qPrintable(shown));
    // The text is shortened once as a whole and not once per line, hence a single ellipsis.
    QCOMPARE(shown.count(QChar(0x2026)), 1);
    // As much as fits: one character more from each end would need a third line.
    QVERIFY(shown.size() >= 30);

    // On one line the ellipsis leaves 19 columns for both ends, nine or ten each. That is too few
    // for "edition.pdf" with its 11, so only the extension is expected.
    const ElidedLabel::Layout single = ElidedLabel::layoutText(fileName, font(), columns(20), 1, Qt::ElideMiddle);
    QCOMPARE(single.lines.size(), 1);
    QVERIFY(single.lines.at(0).endsWith(QStringLiteral(".pdf")));
}

void ElidedLabelTest::neverSplitsACharacter()
{
    // Flags are two surrogate pairs each; shortening keeps every one whole.
    QString flags;
    // Each round adds four UTF-16 units for the flag and one for the space, so 40 rounds are far
    // more than two lines can hold.
    for (int i = 0; i < 40; ++i)
        flags += QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 ");
    for (Qt::TextElideMode mode : { Qt::ElideRight, Qt::ElideMiddle }) {
        const ElidedLabel::Layout layout = ElidedLabel::layoutText(flags, font(), columns(20), 2, mode);
        QVERIFY(layout.elided);
        for (const QString& line : layout.lines) {
            // Finds a cut inside a surrogate pair. A cut between the two pairs of a flag leaves
            // valid UTF-16, so the next check counts their common first unit: an odd number means
            // half a flag.
            QVERIFY(line.isValidUtf16());
            QCOMPARE(line.count(QChar(0xD83C)) % 2, 0); // every flag keeps both its letters
        }
    }
}

void ElidedLabelTest::widgetHeightFollowsItsLines()
{
    ElidedLabel label(longText, 2, Qt::ElideRight);
    label.setFont(font());
    // The label takes whole pixels. Dropping the fraction could cost the last column, so one pixel
    // is added.
    const int width = static_cast<int>(columns(20)) + 1;
    const qreal lineSpacing = QFontMetricsF(font()).lineSpacing();
    // The total is rounded up once and not line by line: with a spacing of 14.4, two lines give 29
    // and not 30.
    QCOMPARE(label.heightForWidth(width), qCeil(2 * lineSpacing));
    label.setMaximumLines(1);
    QCOMPARE(label.heightForWidth(width), qCeil(lineSpacing));
    // Whether the label is elided depends on its present width, so it gets its size before being
    // asked.
    label.resize(width, label.heightForWidth(width));
    QVERIFY(label.isElided());
    // The whole text stays the label's text, for assistive technologies.
    QCOMPARE(label.text(), longText);
    label.setText(QStringLiteral("Short"));
    // The new text is laid out at the width set above, with no further resize and without the
    // label being shown.
    QVERIFY(!label.isElided());
    QCOMPARE(label.shownLines(), QStringList(QStringLiteral("Short")));
}

QTEST_MAIN(ElidedLabelTest)
#include "tst_elidedlabel.moc"
