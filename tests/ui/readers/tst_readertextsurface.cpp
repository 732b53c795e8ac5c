/*
 * Checks the text layout on its own, without a widget: a surface gets a style, a text and a width,
 * and is then asked for rectangles, words and paragraphs. Offsets count characters of the text as
 * it was set, ranges leave out their end, and points and rectangles are in document coordinates.
 * Much of the code deals with laziness: a long text is divided into paragraphs, and long
 * paragraphs into pieces, but only those asked about are laid out, while the others have estimated
 * heights. Tests that ask for geometry set a width first.
 */
#include "ui/readers/ReaderTextSurface.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

using namespace lectoria;

namespace {

// The font has a fixed pitch, so tests can work out horizontal positions as the inset plus a
// number of advances. Lines within a paragraph lie 12 apart and paragraphs 12 + 6 = 18. Changing
// these numbers breaks expectations that are written out below.
ReaderStyle testStyle()
{
    ReaderStyle style;
    style.font = QFont(QStringLiteral("DejaVu Sans Mono"));
    style.font.setPixelSize(16);
    style.textColor = Qt::black;
    style.lineSpacing = 12;
    style.paragraphSpacing = 6;
    style.insets = QSizeF(10, 8);
    style.highlightColor = Qt::yellow;
    style.highlightedTextColor = Qt::black;
    return style;
}

// The box of the character at `offset`, in document coordinates.
QRectF charBox(ReaderTextSurface& surface, qint64 offset)
{
    return surface.rectForCharacterRange({ offset, offset + 1 });
}

} // namespace

class TestReaderTextSurface : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wordUnderAPoint_data()
    {
        QTest::addColumn<QString>("at"); // the character whose box the point starts from
        QTest::addColumn<QPointF>("shift"); // from that box's centre
        QTest::addColumn<bool>("linkThere");
        QTest::addColumn<QString>("word"); // empty: no word

        // The point lies on the o, offset 7, inside "world", which runs from 6 to 11. The word
        // must be found in both directions from there.
        QTest::newRow("letters") << QStringLiteral("orld") << QPointF() << false << QStringLiteral("world");
        QTest::newRow("digits") << QStringLiteral("024") << QPointF() << false << QStringLiteral("2024");
        QTest::newRow("punctuation only") << QStringLiteral("!!!") << QPointF() << false << QString();
        QTest::newRow("a link") << QStringLiteral("ink") << QPointF() << true << QString();
        QTest::newRow("within 4 beside the last glyph")
            << QStringLiteral("d 2") << QPointF(3.5, 0) << false << QStringLiteral("world");
        // From the centre of the i, 80 pixels pass the n and the k and end well to the right of
        // the line. The nearest word must not be taken from that far away.
        QTest::newRow("far beside the line's end") << QStringLiteral("ink") << QPointF(80, 0) << false << QString();
        // The paragraph gap (line spacing and paragraph spacing) is more than 2 below the line.
        QTest::newRow("gap between lines") << QStringLiteral("ink") << QPointF(0, 18) << false << QString();
        QTest::newRow("next line's word") << QStringLiteral("econd") << QPointF() << false << QStringLiteral("second");
        // The point is in the middle of the space at offset 5. Neither neighbour is chosen,
        // although both are close.
        QTest::newRow("space between words") << QStringLiteral(" world") << QPointF() << false << QString();
    }

    void wordUnderAPoint()
    {
        QFETCH(QString, at);
        QFETCH(QPointF, shift);
        QFETCH(bool, linkThere);
        QFETCH(QString, word);

        const QString text = QStringLiteral("Hello world 2024 !!! link\nsecond line");
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(text);
        surface.setWidth(600);
        const qint64 linkStart = text.indexOf(QStringLiteral("link"));
        // The surface asks this predicate by text offset. It covers the four characters of "link",
        // offsets 21 to 24, and is set just for the row that expects a link to give no word.
        if (linkThere)
            surface.isLink = [linkStart](qint64 offset) { return offset >= linkStart && offset < linkStart + 4; };
        // indexOf takes the first match, so each "at" string has to occur once in the text or
        // start at the wanted place. "ink", for example, first occurs at offset 22.
        const QPointF point = charBox(surface, text.indexOf(at)).center() + shift;
        const auto found = surface.wordRange(point);
        if (word.isEmpty()) {
            QVERIFY2(!found, qPrintable(found ? text.mid(found->start, found->length()) : QString()));
        } else {
            QVERIFY(found);
            QCOMPARE(text.mid(found->start, found->length()), word);
        }
    }

    // U+FFFC stands for an embedded object in the text. It keeps its offset, so b is still
    // character 2, but it has no width, and b starts exactly where a ends.
    void objectReplacementTakesNoSpace()
    {
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(QStringLiteral("a\uFFFCb"));
        surface.setWidth(600);
        QCOMPARE(charBox(surface, 1).width(), 0.0);
        QCOMPARE(charBox(surface, 2).left(), charBox(surface, 0).right());
    }

    void spokenWordPlatesPerLineFragment()
    {
        const QString text = QStringLiteral("aaaaaa bbbbbb");
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(text);
        const qreal advance = QFontMetricsF(testStyle().font).horizontalAdvance(QLatin1Char('a'));
        // The usable width is nine advances and the text needs thirteen, so the line breaks after
        // the space at offset 6 and the second word starts at the left inset.
        surface.setWidth(2 * 10 + advance * 9); // "aaaaaa " fits, the second word wraps
        const QFontMetricsF metrics(testStyle().font);

        // Offsets 3 to 6 are on the first line and 7 to 9 on the second, so one range gives two
        // plates in reading order.
        const QList<QRectF> plates = surface.lineFragmentRects({ 3, 10 }); // "aaa bbb"
        QCOMPARE(plates.size(), 2);
        for (const QRectF& plate : plates)
            QCOMPARE(plate.height(), metrics.ascent() + metrics.descent() + 4);
        // A plate reaches 4 beyond its characters on either side. The first starts after three
        // letters, at 10 + 3 advances - 4. The second starts at 10 - 4 = 6 and is three advances +
        // 8 wide.
        QCOMPARE(plates[0].left(), 10 + 3 * advance - 4);
        QCOMPARE(plates[1].left(), 10 - 4.0);
        QCOMPARE(plates[1].width(), 3 * advance + 8);
        // Plates are 4 taller than the text, less than the line spacing of 12, so plates on
        // neighbouring lines must not touch.
        QVERIFY(plates[1].top() > plates[0].bottom());
        // The rectangle of the range spans both lines.
        const QRectF bounds = surface.rectForCharacterRange({ 3, 10 });
        QVERIFY(bounds.contains(plates[0].center()) && bounds.contains(plates[1].center()));
    }

    void rangesOutsideTheTextGiveNothing_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("empty") << qint64(2) << qint64(2);
        QTest::newRow("negative start") << qint64(-1) << qint64(2);
        QTest::newRow("end before start") << qint64(3) << qint64(1);
        // The text has 7 characters. The range starts inside it and ends at 12, and it is refused
        // as a whole instead of being shortened to 3..7.
        QTest::newRow("past the end") << qint64(3) << qint64(12);
    }

    void rangesOutsideTheTextGiveNothing()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(QStringLiteral("one two"));
        surface.setWidth(600);
        QVERIFY(surface.lineFragmentRects({ start, end }).isEmpty());
    }

    void paragraphPlates()
    {
        ReaderStyle style = testStyle();
        style.lineBacking = ReaderStyle::LineBacking { Qt::gray, 8, 4, 8 };
        // Hello is at 3 to 7 between three spaces on each side, and the line break is at 11. The
        // second paragraph is 12 to 15, with a space, a tab, U+FFFC and its line break.
        const QString text = QStringLiteral("   Hello   \n \t\uFFFC\nWorld");
        ReaderTextSurface surface;
        surface.setStyle(style);
        surface.setText(text);
        surface.setWidth(600);

        QVERIFY(surface.paragraphLineRects(1).isEmpty()); // blanks and U+FFFC only: no plate
        const QList<QRectF> first = surface.paragraphLineRects(0);
        QCOMPARE(first.size(), 1);
        QCOMPARE(first[0].left(), charBox(surface, 3).left()); // leading spaces are not covered
        QCOMPARE(first[0].right(), charBox(surface, 7).right()); // nor trailing ones

        const QPainterPath plates = surface.paragraphPlates(QRectF(0, 0, 600, 1000));
        QVERIFY(plates.contains(first[0].center()));
        // The backing reaches 8 beyond the text at the side: 7 to the left is still covered and 9
        // is not. Both points are at mid-height, so the shape of the corners does not matter.
        QVERIFY(plates.contains(QPointF(first[0].left() - 7, first[0].center().y())));
        QVERIFY(!plates.contains(QPointF(first[0].left() - 9, first[0].center().y())));
        // Character 12 is the space that opens the blank paragraph. Its line has a box, but the
        // painted path must leave it open.
        const QRectF blankLine = surface.rectForCharacterRange({ 12, 13 });
        QVERIFY(!plates.contains(blankLine.center()));
    }

    void laysOutOnlyWhatIsLookedAt()
    {
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("Paragraph %1 has a few words that wrap on a narrow page now and then.\n").arg(i);
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(text);
        surface.setWidth(420);
        // Each paragraph ends in a line break, and the last break opens no further, empty
        // paragraph. Counting needs no layout, so the layout count is still 0 after the width is
        // set.
        QCOMPARE(surface.paragraphCount(), 5000);
        QCOMPARE(surface.layoutCount(), 0);

        // Lays out the top 600 pixels. A paragraph of about 68 characters does not fit on one line
        // of 400 usable pixels, so far fewer than 20 paragraphs fill that height.
        surface.ensureLayout(0, 600);
        QVERIFY(surface.laidOutParagraphCount() > 0);
        QVERIFY(surface.laidOutParagraphCount() < 20);

        // A paragraph far down is measured where the estimates put it; its own height is exact.
        const int far = 4000;
        // Asking for a rectangle lays out the paragraph it is in. Getting to paragraph 4000 must
        // not lay out those above it, so the limit grows by just one, from 20 to 21.
        const QRectF box = surface.rectForCharacterRange(surface.paragraphRange(far));
        QCOMPARE(surface.paragraphAt(box.center().y()), far);
        QVERIFY(surface.laidOutParagraphCount() < 21);

        // Beyond the budget, the oldest layouts go; their exact heights stay.
        surface.setLayoutBudget(500);
        // The height is noted before the jump. Laying out paragraphs near 2000 swaps their
        // estimates for exact heights, which may move the total by less than 5%. A larger jump
        // would make the scroll bar unsteady.
        const qreal height = surface.documentHeight();
        surface.ensureLayout(surface.paragraphTop(2000), surface.paragraphTop(2000) + 600);
        QVERIFY(!surface.isLaidOut(0));
        QVERIFY(surface.isLaidOut(2000));
        QVERIFY(surface.laidOutParagraphCount() < 20);
        QVERIFY(std::abs(surface.documentHeight() - height) < height * 0.05);
    }

    void aLongParagraphIsLaidOutInPieces_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("pieceEnd"); // how every piece but the last ends
        QTest::newRow("sentences") << QStringLiteral("The river ran slowly past the mill and on. ")
                                   << QStringLiteral(". ");
        QTest::newRow("no sentence ends")
            << QStringLiteral("the river ran slowly past the mill and on ") << QStringLiteral(" ");
        QTest::newRow("no spaces") << QStringLiteral("theriverranslowlypastthemillandon") << QString();
        QTest::newRow("Chinese sentences")
            << QStringLiteral("今天天气很好，我们去公园散步。") << QStringLiteral("。");
        QTest::newRow("Japanese questions") << QStringLiteral("サーバーは動いていますか？") << QStringLiteral("？");
    }

    // A megabyte without a line break (pasted from a web page): only the pieces near what is shown
    // are laid out, pieces end where the text allows, and offsets stay the text's own.
    void aLongParagraphIsLaidOutInPieces()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, pieceEnd);
        QString text;
        while (text.size() < 1'000'000)
            text += sentence;
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(text);
        surface.setWidth(700);
        // No piece may be longer than pieceLength, so a million characters need at least this many
        // pieces.
        QVERIFY(surface.paragraphCount() >= 1'000'000 / ReaderTextSurface::pieceLength);
        // Walks the pieces in order. Each has to start where the one before ended and the last has
        // to end with the text, so no character is lost or counted twice.
        qint64 at = 0;
        for (int i = 0; i < surface.paragraphCount(); ++i) {
            const OffsetRange piece = surface.paragraphRange(i);
            QCOMPARE(piece.start, at);
            QVERIFY(piece.length() <= ReaderTextSurface::pieceLength);
            if (i + 1 < surface.paragraphCount())
                QVERIFY(text.mid(0, piece.end).endsWith(pieceEnd));
            at = piece.end;
        }
        QCOMPARE(at, text.size());

        // Pieces follow one another without paragraph spacing: a line spacing between their lines.
        const qint64 deep = 700'000;
        const int piece = surface.paragraphContaining(deep);
        // The range goes one pixel into the next piece, so both sides of the boundary are laid out
        // and the comparisons below use exact heights. One further neighbour is allowed.
        surface.ensureLayout(surface.paragraphTop(piece), surface.paragraphTop(piece + 1) + 1);
        QVERIFY(surface.laidOutParagraphCount() <= 3);
        QCOMPARE(surface.paragraphTop(piece + 1), surface.paragraphTop(piece) + surface.paragraphHeight(piece));
        const qint64 boundary = surface.paragraphRange(piece).end;
        const QRectF lastLine = surface.rectForCharacterRange({ boundary - 1, boundary });
        const QRectF nextLine = surface.rectForCharacterRange({ boundary, boundary + 1 });
        // The last character before the cut and the first after it are on neighbouring lines.
        // Their gap must be the line spacing, 12. With paragraph spacing it would be 18, and the
        // cut would be visible to the reader.
        QVERIFY(std::abs(nextLine.top() - lastLine.bottom() - testStyle().lineSpacing) < 1);
        // The rest looks for "slowly" as a word between spaces, which only the rows with spaces
        // have.
        if (!sentence.contains(QLatin1Char(' ')))
            return;

        // Deep inside: the word under its own box is that word, and a caret before it lands there.
        const OffsetRange word = surface.wordBoundsAt(text.indexOf(QStringLiteral("slowly"), deep) + 1);
        const QRectF box = surface.rectForCharacterRange(word);
        QCOMPARE(surface.wordRange(box.center()), std::optional<OffsetRange>(word));
        // Half a pixel inside the left edge of the box is closest to the caret position before the
        // first letter.
        QCOMPARE(surface.offsetAt(QPointF(box.left() + 0.5, box.center().y())), word.start);
        QCOMPARE(surface.lineFragmentRects(word).size(), 1);
    }

    void longTextWithoutSpacesIsCutBetweenWords_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("unit"); // repeated after the prefix
        QTest::addColumn<QList<int>>("wordStarts"); // offsets in the unit where its words start
        // ภาษา|ไทย|ง่าย|มาก; the prefix puts character 4,096 inside ไทย.
        QTest::newRow("Thai") << QStringLiteral("มาก") << QStringLiteral("ภาษาไทยง่ายมาก") << QList<int> { 0, 4, 7, 11 };
        // コンピューター|を|使う; character 4,096 is its ー.
        QTest::newRow("Japanese") << QString() << QStringLiteral("コンピューターを使う") << QList<int> { 0, 7, 8 };
    }

    void longTextWithoutSpacesIsCutBetweenWords()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, unit);
        QFETCH(QList<int>, wordStarts);
        QString text = prefix;
        while (text.size() < 40'000)
            text += unit;
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(text);
        // With 4,096 characters to a piece, nine pieces would hold 36,864, too few for 40,000. No
        // width is set here: the text is cut before it is laid out.
        QVERIFY(surface.paragraphCount() >= 10);
        for (int i = 0; i + 1 < surface.paragraphCount(); ++i) {
            // The remainder puts the cut back into the repeated unit. For the Thai row, a cut at
            // 4,095 gives (4,095 - 3) % 14 = 4, where ไทย starts, and is accepted; 4,096 gives 5,
            // inside the word, and fails.
            const qint64 cut = surface.paragraphRange(i).end;
            QVERIFY2(wordStarts.contains(int((cut - prefix.size()) % unit.size())), qPrintable(QString::number(cut)));
        }
    }

    // Every piece of a right-to-left paragraph runs right to left, also one that starts with a Latin word.
    void piecesTakeTheDirectionOfTheirParagraph()
    {
        QString text = QStringLiteral("שלום. ");
        while (text.size() < 20'000)
            text += QStringLiteral("Qt היא ספרייה טובה מאוד לכתיבת תוכנות. ");
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(text);
        surface.setWidth(700);
        QVERIFY(surface.paragraphCount() >= 4);
        // Piece 0 starts with the Hebrew greeting. The later ones start after a sentence end, and
        // so with the Latin "Qt", from which a direction guessed for the piece alone would be left
        // to right.
        for (int i = 1; i < surface.paragraphCount(); ++i) {
            const qint64 start = surface.paragraphRange(i).start;
            QCOMPARE(text.mid(start, 3), QStringLiteral("Qt "));
            // The page is 700 wide. A first character in the right half shows that its line starts
            // at the right edge.
            QVERIFY(charBox(surface, start).center().x() > 350);
        }
    }

    // A word longer than a piece is cut between two characters; a double click still takes all of it.
    void aWordRunsOnOverACut()
    {
        const QString text = QStringLiteral("start ") + QString(10'000, QLatin1Char('a')) + QStringLiteral(" end");
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(text);
        surface.setWidth(700);
        QVERIFY(surface.paragraphCount() >= 3);
        // "start " takes 6 characters, so the long word runs from 6 up to 10,006.
        const OffsetRange word { 6, 10'006 };
        const qint64 cut = surface.paragraphRange(0).end;
        // The cut must fall inside the long word. Ending the first piece at the space before it
        // would leave a piece of just 6 characters.
        QVERIFY(cut > word.start && cut < word.end);
        // cut - 1 is the last character of the first piece and cut the first of the second. Both
        // must give the whole word, so the search has to go on across the boundary each way.
        QCOMPARE(surface.wordBoundsAt(cut - 1), word);
        QCOMPARE(surface.wordBoundsAt(cut), word);
        QCOMPARE(surface.wordRange(charBox(surface, cut).center()), std::optional<OffsetRange>(word));
        QCOMPARE(surface.wordBoundsAt(2), (OffsetRange { 0, 5 }));
    }

    void paragraphsEndAtEveryTerminator()
    {
        ReaderTextSurface surface;
        surface.setStyle(testStyle());
        surface.setText(QStringLiteral("a\r\nb\rc\u2029d\ne"));
        QCOMPARE(surface.paragraphCount(), 5);
        // A paragraph's range includes its terminator, and \r\n counts as one: a, \r and \n are 0
        // to 2. The ranges that follow are 3..5, 5..7, 7..9 and 9..10.
        QCOMPARE(surface.paragraphRange(0), (OffsetRange { 0, 3 }));
        QCOMPARE(surface.paragraphRange(1), (OffsetRange { 3, 5 }));
        QCOMPARE(surface.paragraphRange(4), (OffsetRange { 9, 10 }));
        // Offset 4 is the \r after b and belongs to the paragraph it ends. Offset 10 is the end of
        // the text, after the last character, where a caret can stand, and it counts as the last
        // paragraph.
        QCOMPARE(surface.paragraphContaining(4), 1);
        QCOMPARE(surface.paragraphContaining(10), 4);
    }
};

QTEST_MAIN(TestReaderTextSurface)
#include "tst_readertextsurface.moc"
