/*
 * Tests the splitting of text into chunks for speech, given as half-open ranges of UTF-16 offsets.
 * Tables fix exact ranges for chosen texts and show which separators divide paragraphs and which
 * marks end sentences. To make a boundary visible, those texts are longer than the target of 350
 * characters, since shorter text stays in one chunk. A last test builds random mixtures and checks
 * what must hold for any text: ranges in order, blanks only between them, and no chunk over the
 * hard cap.
 */
#include "speech/SpeechChunker.h"

#include <QRandomGenerator>
#include <QTest>

using namespace lectoria;

using Ranges = std::vector<OffsetRange>;
// Lets a list of ranges serve as a column of the test table.
Q_DECLARE_METATYPE(Ranges)

namespace QTest {
// QCOMPARE picks this up to print lists that differ, for example as [(0,350)(350,700)]. The text
// has to be a heap copy from qstrdup, because QTest frees it with delete[].
template <> char* toString(const Ranges& ranges)
{
    QByteArray out = "[";
    for (const OffsetRange& range : ranges)
        out += "(" + QByteArray::number(range.start) + "," + QByteArray::number(range.end) + ")";
    return qstrdup(out + "]");
}
} // namespace QTest

class SpeechChunkerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exactRanges_data();
    void exactRanges();
    void paragraphSeparators_data();
    void paragraphSeparators();
    void sentenceBoundaries_data();
    void sentenceBoundaries();
    void propertiesHoldForMixedTexts();
};

namespace {

// `count` words of four letters separated by single spaces.
QString words(int count)
{
    // n words make 5n - 1 characters: 79 for 16 words, 194 for 39 and 199 for 40. The offsets
    // expected below rest on this.
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("abcd");
    return list.join(u' ');
}

QString sentence100(QChar first)
{
    // A capital, lower-case words, a full stop: 100 characters.
    QString s = QString(first) + QStringLiteral("bcd ") + words(19);
    s.truncate(99);
    return s + u'.';
}

QString emoji(int count, QStringView separator)
{
    QString text;
    // Each emoji is one character but two UTF-16 units, so character counts and offsets diverge.
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("\U0001F600") + separator.toString();
    return text;
}

bool isBlankText(QStringView text)
{
    // Spelled out instead of using QChar::isSpace, which does not count the zero-width space
    // U+200B as blank.
    static const QString blanks = QStringLiteral(
        "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u200B\u2028"
        "\u2029\u202F\u205F\u3000");
    for (QChar c : text)
        if (!blanks.contains(c))
            return false;
    // Empty text counts as blank, which the random test relies on when two chunks touch and the
    // gap between them is empty.
    return true;
}

} // namespace

void SpeechChunkerTest::exactRanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ranges>("expected");

    QTest::newRow("empty") << QString() << Ranges {};
    QTest::newRow("blank only") << QStringLiteral("  \t\r\n \u00A0\u200B\n") << Ranges {};
    // Two leading blanks and six characters give 2 to 8; the blanks around the text belong to no
    // chunk.
    QTest::newRow("trimmed sentence") << QStringLiteral("  Hello.  ") << Ranges { { 2, 8 } };

    const QString paragraph = QStringLiteral("Short paragraph. ") + words(16);
    // 17 + 79 characters. Three of these with two double breaks make 292, and the final line break
    // is trimmed off.
    QVERIFY(paragraph.size() == 96);
    const QString three
        = paragraph + QStringLiteral("\n\n") + paragraph + QStringLiteral("\n\n") + paragraph + QStringLiteral("\n");
    QTest::newRow("three paragraphs within the target") << three << Ranges { { 0, 292 } };

    QString ten;
    for (int i = 0; i < 10; ++i)
        ten += (i ? QStringLiteral(" ") : QString()) + sentence100(QChar(u'A' + i));
    // Ten sentences of 100 and nine spaces. Three sentences with their spaces take 302 characters;
    // a fourth would make 403, over 350, so a new chunk starts.
    QVERIFY(ten.size() == 1009);
    QTest::newRow("ten sentences pack by three")
        << ten << Ranges { { 0, 302 }, { 303, 605 }, { 606, 908 }, { 909, 1009 } };

    // With no blank to cut at, the word is sliced at the target itself and the slices touch.
    QTest::newRow("long word sliced by the target")
        << QString(1000, u'a') << Ranges { { 0, 350 }, { 350, 700 }, { 700, 1000 } };

    // 60 of 200 non-blank scalars are CJK: share 0.3, target 120. At 0.29 the target stays 350.
    QTest::newRow("CJK share 0.3") << QString(60, QChar(0x65E5)) + QString(140, u'a')
                                   << Ranges { { 0, 120 }, { 120, 200 } };
    QTest::newRow("CJK share 0.29") << QString(58, QChar(0x65E5)) + QString(142, u'a') << Ranges { { 0, 200 } };
    // The blanks do not count towards the share: 60 of 200 gives 0.3 and a target of 120, while 60
    // of 203 would fall short and leave the text in one chunk.
    QTest::newRow("kana counts as CJK") << QString(60, QChar(0x3042)) + QStringLiteral("   ") + QString(140, u'b')
                                        << Ranges { { 0, 60 }, { 63, 183 }, { 183, 203 } };

    // Two "！" end two sentences, the second only the mark; packing joins it back.
    QTest::newRow("double ideographic exclamation") << QString(100, QChar(0x3042)) + QStringLiteral("\uFF01\uFF01")
            + QString(100, QChar(0x3044)) << Ranges { { 0, 102 }, { 102, 202 } };

    // 350 characters, 524 UTF-16 units once trimmed: the cap cuts at the space after the 166th emoji.
    QTest::newRow("emoji cut at a space") << emoji(175, u" ") << Ranges { { 0, 497 }, { 498, 524 } };
    // 300 characters are within the target, but they take 600 units, so the cap of 500 decides. It
    // falls after the 250th emoji and splits no surrogate pair.
    QTest::newRow("emoji cut hard") << emoji(300, u"") << Ranges { { 0, 500 }, { 500, 600 } };

    // CR LF is one newline character, so two of them separate paragraphs.
    const QString p199 = words(40);
    QTest::newRow("CR LF paragraphs") << p199 + QStringLiteral("\r\n\r\n") + p199
                                      << Ranges { { 0, 199 }, { 203, 402 } };
}

void SpeechChunkerTest::exactRanges()
{
    QFETCH(QString, text);
    QFETCH(Ranges, expected);
    QCOMPARE(SpeechChunker::chunkSpans(text), expected);
}

void SpeechChunkerTest::paragraphSeparators_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("separates");
    QTest::newRow("blank line") << QStringLiteral("\n\n") << true;
    QTest::newRow("two blank lines") << QStringLiteral("\n\n\n") << true;
    QTest::newRow("two CR LF") << QStringLiteral("\r\n\r\n") << true;
    QTest::newRow("paragraph separators") << QStringLiteral("\u2029\u2029") << true;
    QTest::newRow("single line break") << QStringLiteral("\n") << false;
    QTest::newRow("single CR LF") << QStringLiteral("\r\n") << false;
    // The two line breaks must be adjacent; spaces between them keep the text one paragraph.
    QTest::newRow("line of spaces between") << QStringLiteral("\n  \n") << false;
}

void SpeechChunkerTest::paragraphSeparators()
{
    QFETCH(QString, separator);
    QFETCH(bool, separates);
    // Two paragraphs of 199 characters: together over the target, each under it.
    const QString paragraph = words(40);
    // For "\n\n" this is 201, so the expected ranges are 0 to 199 and 201 to 400.
    const qint64 second = paragraph.size() + separator.size();
    const Ranges ranges = SpeechChunker::chunkSpans(paragraph + separator + paragraph);
    if (separates) {
        QCOMPARE(ranges, (Ranges { { 0, 199 }, { second, second + 199 } }));
    } else {
        // One paragraph without sentence ends: packed by words, never cut where the second one starts.
        QVERIFY(std::none_of(ranges.begin(), ranges.end(), [&](const OffsetRange& r) { return r.start == second; }));
        // The text must still be covered from its first character to its last, however it was
        // packed.
        QCOMPARE(ranges.front().start, 0);
        QCOMPARE(ranges.back().end, second + 199);
    }
}

void SpeechChunkerTest::sentenceBoundaries_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("boundary");

    // The "yes" is in lower case so that the question mark on the right does not add a second
    // boundary.
    QTest::newRow("ellipsis then capital") << QStringLiteral("Wait... ") << QStringLiteral("What? yes") << true;
    QTest::newRow("question and exclamation") << QStringLiteral("Really?! ") << QStringLiteral("Sure") << true;
    // Abbreviations get no special treatment: a full stop, a blank and a capital are enough.
    QTest::newRow("title before a surname") << QStringLiteral("said Mr. ") << QStringLiteral("Smith") << true;
    QTest::newRow("line break counts as blank") << QStringLiteral("end.\n") << QStringLiteral("Next") << true;
    QTest::newRow("no-break space is blank") << QStringLiteral("end.\u00A0") << QStringLiteral("Next") << true;
    // U+01C5 is neither upper nor lower case, so a test for upper case alone would miss it.
    QTest::newRow("titlecase letter") << QStringLiteral("end. ") << QStringLiteral("\u01C5ur") << true;
    QTest::newRow("decimal number") << QStringLiteral("pi is 3.") << QStringLiteral("14 exactly") << false;
    QTest::newRow("e.g.x") << QStringLiteral("see e.g.") << QStringLiteral("x here") << false;
    QTest::newRow("lower case after space") << QStringLiteral("Hello. ") << QStringLiteral("world") << false;
    // A closing quote after an ordinary full stop prevents the boundary, whereas the next rows
    // allow a closing mark after an ideographic stop.
    QTest::newRow("closing quote after full stop") << QStringLiteral("said.\u201D ") << QStringLiteral("Then") << false;
    QTest::newRow("closing mark after ideographic stop")
        << QStringLiteral("\u7D42\u308F\u308A\u3002\u300D") << QStringLiteral("\u6B21") << true;
    // U+232A is canonically the closing mark U+3009, so it is the same character.
    QTest::newRow("canonical twin of a closing mark")
        << QStringLiteral("\u7D42\u308F\u308A\u3002\u232A") << QStringLiteral("\u6B21") << true;
    QTest::newRow("ideographic stop needs no space") << QStringLiteral("end\uFF01") << QStringLiteral("x") << true;
}

void SpeechChunkerTest::sentenceBoundaries()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(bool, boundary);
    // One paragraph over the target; each side alone fits, so a boundary shows as a range start.
    const QString head = words(40) + u' ';
    const QString tail = u' ' + words(39);
    const QString text = head + left + right + tail;
    const qint64 candidate = head.size() + left.size();
    const Ranges ranges = SpeechChunker::chunkSpans(text);
    if (boundary) {
        // The blank after the mark belongs to neither chunk: for "Wait... " the first ends at 207
        // and the second starts at 208. Where left has no trailing blank, the two offsets are
        // equal.
        const qint64 firstEnd = head.size() + QString(left).trimmed().size();
        QCOMPARE(ranges, (Ranges { { 0, firstEnd }, { candidate, text.size() } }));
    } else {
        QVERIFY(std::none_of(ranges.begin(), ranges.end(), [&](const OffsetRange& r) { return r.start == candidate; }));
    }
}

void SpeechChunkerTest::propertiesHoldForMixedTexts()
{
    // Texts made of words, sentence ends, line breaks, emoji, CJK, combining marks and zero-width spaces.
    const QStringList pieces = { QStringLiteral("word"), QStringLiteral("Capital"), QStringLiteral(". "),
        QStringLiteral("! "), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\n\n"), QStringLiteral("\r\n"),
        QStringLiteral("\u3002"), QStringLiteral("\u300D"), QStringLiteral("\U0001F600"),
        QStringLiteral("\U0001F469\u200D\U0001F4BB"), QStringLiteral("e\u0301"), QStringLiteral("\u200B"),
        QStringLiteral("\u65E5\u672C"), QString(400, u'x'), QStringLiteral("\u00A0"), QStringLiteral("\u201D") };
    // A fixed seed makes each run use the same texts, so a failure can be repeated.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 300; ++round) {
        QString text;
        // The upper bound is exclusive, so a text has 1 to 399 pieces.
        const int count = random.bounded(1, 400);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(pieces.size())];
        const Ranges ranges = SpeechChunker::chunkSpans(text);
        qint64 previousEnd = 0;
        for (const OffsetRange& range : ranges) {
            QVERIFY2(range.start < range.end, qPrintable(text));
            // Chunks may touch, as slices of a long word do, but must not overlap or go backwards.
            QVERIFY(range.start >= previousEnd);
            // Whatever lies between two chunks must be blank, so no character that could be spoken
            // is lost.
            QVERIFY(isBlankText(QStringView(text).sliced(previousEnd, range.start - previousEnd)));
            const QStringView chunk = QStringView(text).sliced(range.start, range.length());
            QVERIFY(!isBlankText(chunk.first(1)));
            QVERIFY(!isBlankText(chunk.last(1)));
            // The cap is measured in UTF-16 units, not characters, and here also applies to texts
            // full of emoji.
            QVERIFY2(range.length() <= SpeechChunker::hardCap, qPrintable(QString::number(range.length())));
            previousEnd = range.end;
        }
        // The same holds for what follows the last chunk, or for the whole text if there is none.
        QVERIFY(isBlankText(QStringView(text).sliced(previousEnd)));
        // Works both ways: blank text gives no chunks, and any other text gives at least one.
        QCOMPARE(ranges.empty(), isBlankText(text));
    }
}

QTEST_GUILESS_MAIN(SpeechChunkerTest)
#include "tst_speechchunker.moc"
