/*
 * Checks how text is cut into user-visible characters, lines, sentences and words, and the white
 * space, case and composition helpers beside that. Offsets and lengths count UTF-16 units, as
 * QString does, so an emoji takes two of them, while counts and indexes of characters count whole
 * clusters. The tables state the expected cuts by hand, and the grapheme test also walks them
 * forwards and backwards, so that the full computation and the single steps have to agree.
 */
#include "base/GraphemeBreaks.h"
#include "base/Unicode.h"

#include <QTest>

using namespace lectoria;

class UnicodeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void graphemes_data();
    void graphemes();
    void lookups();
    void prefixLength_data();
    void prefixLength();
    void whiteSpace();
    void caseAndComposition();
    void runsWithoutLineBreak_data();
    void runsWithoutLineBreak();
    void lastBreaks_data();
    void lastBreaks();
};

void UnicodeTest::graphemes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("boundaries");
    // The list holds the start and the end as well as the cuts between, so it is one longer than
    // the number of characters. For empty text both ends fall on the single 0.
    QTest::newRow("empty") << QString() << QList<qsizetype> { 0 };
    QTest::newRow("ascii") << QStringLiteral("ab c") << QList<qsizetype> { 0, 1, 2, 3, 4 };
    QTest::newRow("CR LF is one") << QStringLiteral("a\r\nb") << QList<qsizetype> { 0, 1, 3, 4 };
    QTest::newRow("combining mark after ASCII") << QString::fromUtf8("e\u0301x") << QList<qsizetype> { 0, 2, 3 };
    QTest::newRow("surrogate pair") << QString::fromUtf8("a\U0001F600b") << QList<qsizetype> { 0, 1, 3, 4 };
    // Three emoji of two units each and two joiners of one unit make a single character of 8
    // units; the "!" then ends at 9.
    QTest::newRow("ZWJ family") << QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467!")
                                << QList<qsizetype> { 0, 8, 9 };
    // Regional indicators pair up from the left: four of them, two units each, give two flags with
    // a cut at 4, not one long cluster.
    QTest::newRow("flags") << QString::fromUtf8("\U0001F1FA\U0001F1F8\U0001F1EC\U0001F1E7")
                           << QList<qsizetype> { 0, 4, 8 };
    // U+0600 attaches to the character after it, so even a plain ASCII letter can belong to a
    // cluster that began earlier.
    QTest::newRow("prepend before ASCII") << QString::fromUtf8("\u0600a b") << QList<qsizetype> { 0, 2, 3, 4 };
    QTest::newRow("Hangul jamo") << QString::fromUtf8("\u1100\u1161\u11A8x") << QList<qsizetype> { 0, 3, 4 };
}

void UnicodeTest::graphemes()
{
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, boundaries);
    const auto computed = GraphemeBreaks::compute(text);
    QCOMPARE(QList<qsizetype>(computed.begin(), computed.end()), boundaries);
    // Stepping from one boundary to the next, either way, finds the same boundaries.
    for (qsizetype i = 1; i < boundaries.size(); ++i) {
        QCOMPARE(GraphemeBreaks::nextBoundary(text, boundaries[i - 1]), boundaries[i]);
        QCOMPARE(GraphemeBreaks::previousBoundary(text, boundaries[i]), boundaries[i - 1]);
    }
}

void UnicodeTest::lookups()
{
    // Units: a at 0, the emoji at 1 and 2, e and its accent at 3 and 4, CR LF at 5 and 6. The
    // boundaries are therefore 0, 1, 3, 5 and 7.
    const QString text = QString::fromUtf8("a\U0001F600e\u0301\r\n");
    const GraphemeBreaks breaks(text);
    QCOMPARE(breaks.count(), 4);
    QCOMPARE(breaks.offset(2), 3);
    QCOMPARE(breaks.length(1), 2);
    // An offset inside a cluster gives the cluster that holds it: unit 2 is the emoji's second
    // half, unit 4 the accent on the e. The end of the text gives the count, one past the last
    // index.
    QCOMPARE(breaks.characterIndex(2), 1);
    QCOMPARE(breaks.characterIndex(4), 2);
    QCOMPARE(breaks.characterIndex(text.size()), 4);
    QVERIFY(breaks.isBoundary(3));
    QVERIFY(!breaks.isBoundary(4));
}

void UnicodeTest::prefixLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<qsizetype>("length");
    const QString face = QString::fromUtf8("\U0001F600");
    QTest::newRow("none") << QStringLiteral("abc") << qsizetype(0) << qsizetype(0);
    QTest::newRow("ascii") << QStringLiteral("abcdef") << qsizetype(3) << qsizetype(3);
    // Asking for more characters than there are gives the whole length, not an error.
    QTest::newRow("more than there are") << QStringLiteral("ab") << qsizetype(5) << qsizetype(2);
    QTest::newRow("emoji counts once, two units") << face + QStringLiteral("ab") << qsizetype(3) << qsizetype(4);
    QTest::newRow("CR LF counts once") << QStringLiteral("a\r\nb") << qsizetype(2) << qsizetype(3);
    // Long clusters cross the first window the search looks at.
    const QString zalgo = QStringLiteral("a") + QString(300, QChar(0x0301));
    // The letter and its 300 accents are one character of 301 units; with the b that makes two
    // characters in 302.
    QTest::newRow("cluster longer than the window") << zalgo + QStringLiteral("bc") << qsizetype(2) << qsizetype(302);
    // 63 letters and a flag of 4 units are 64 characters in 67 units. A cut after 64 units would
    // fall inside the flag's first surrogate pair.
    QTest::newRow("window ends inside a flag pair") << QString(63, u'x') + QString::fromUtf8("\U0001F1FA\U0001F1F8")
            + QStringLiteral("y") << qsizetype(64) << qsizetype(67);
    QTest::newRow("far into a long text") << QString(5000, u'z') + face << qsizetype(5001) << qsizetype(5002);
}

void UnicodeTest::prefixLength()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QFETCH(qsizetype, length);
    QCOMPARE(GraphemeBreaks::prefixLength(text, count), length);
}

void UnicodeTest::whiteSpace()
{
    for (char32_t c :
        { U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u2028', U'\u2029', U'\u3000', U'\u2009' })
        QVERIFY(unicode::isWhiteSpace(c));
    // Looking blank is not enough: the zero-width space, U+FEFF and U+180E lack Unicode's
    // White_Space property, and so do control codes such as U+001F.
    for (char32_t c : { U'a', U'\u200B', U'\uFEFF', U'\u180E', U'\u0000', U'\u0007', U'\u001F', U'\u007F' })
        QVERIFY(!unicode::isWhiteSpace(c));
    QVERIFY(unicode::isWhiteSpaceOnly(QString::fromUtf8(" \t\r\n\u0085\u00A0\u3000")));
    // Empty text counts as white space only, so a caller needs no separate test for it.
    QVERIFY(unicode::isWhiteSpaceOnly(QString()));
    // Control characters and unpaired surrogates are something, though nothing to read aloud.
    for (const char16_t c : { u'\0', u'\x07', u'\x1B', u'\x7F', u'\xD800' })
        QVERIFY(!unicode::isWhiteSpaceOnly(QStringLiteral(" \n") + QChar(c)));
}

void UnicodeTest::caseAndComposition()
{
    QCOMPARE(unicode::lowercased(QString::fromUtf8("\u0130STANBUL")), QString::fromUtf8("i\u0307stanbul"));
    // The same capital sigma becomes σ at the start and ς at the end of a word, so the result
    // depends on the neighbours and not on the letter alone.
    QCOMPARE(unicode::lowercased(QString::fromUtf8("ΣΑΣ")), QString::fromUtf8("σας"));
    QCOMPARE(unicode::nfc(QString::fromUtf8("e\u0301")), QString::fromUtf8("\u00E9"));
    // By UTF-16 units the order would be reversed: the emoji starts with D83D, which is below
    // FF01, though its code point is higher.
    QVERIFY(unicode::compareCodePoints(QString::fromUtf8("\uFF01"), QString::fromUtf8("\U0001F600")) < 0);
    const QList<QString> bracket = unicode::canonicalEquivalents(u"\u3009");
    // The text itself is one of its equivalents: here U+3009 and U+232A, and for the full stop
    // below nothing but the full stop.
    QCOMPARE(bracket.size(), 2);
    QVERIFY(bracket.contains(QStringLiteral("\u232A")));
    const QList<QString> accented = unicode::canonicalEquivalents(u"\u00E9");
    QVERIFY(accented.contains(QStringLiteral("\u00E9")) && accented.contains(QStringLiteral("e\u0301")));
    QCOMPARE(unicode::canonicalEquivalents(u"."), QList<QString> { QStringLiteral(".") });
}

void UnicodeTest::runsWithoutLineBreak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found"); // with a limit of 10
    QTest::newRow("words") << QStringLiteral("a few words of ordinary text") << false;
    // A run holds a word and the spaces after it.
    QTest::newRow("a word and its space at the limit") << QStringLiteral("pre abcdefghi post") << false;
    // Ten letters and the space make 11 units, over the limit of 10; the nine letters and space of
    // the row before make exactly 10 and still fit.
    QTest::newRow("a word and its space over it") << QStringLiteral("pre abcdefghij post") << true;
    QTest::newRow("over it at the end") << QStringLiteral("pre abcdefghijk") << true;
    QTest::newRow("cut by zero-width spaces") << QStringLiteral("abcdefgh\u200Babcdefgh\u200Babcdefgh") << false;
    QTest::newRow("cut by hyphens") << QStringLiteral("abcdefgh-abcdefgh-abcdefgh") << false;
    QTest::newRow("ideographs, each a break") << QString::fromUtf8("日本語の文章は空白なしで書かれます。") << false;
    // A no-break space forbids the break, so all 14 units are one run.
    QTest::newRow("no-break spaces") << QString::fromUtf8("abcd\u00A0efgh\u00A0ijkl") << true;
    // No line may break after an opening bracket, even across spaces, so the eight pairs form one
    // run of 16 units.
    QTest::newRow("spaces after opening brackets") << QStringLiteral("( ").repeated(8) << true;
}

void UnicodeTest::runsWithoutLineBreak()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(unicode::hasRunWithoutLineBreak(text, 10), found);
}

void UnicodeTest::lastBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sentence"); // else words
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("upTo");
    QTest::addColumn<int>("found");
    // Breaks lie at 5 and 10, where the next sentence starts after the space; the last one not
    // past 12 is wanted.
    QTest::newRow("after a full stop and its space") << QStringLiteral("One. Two. Three") << true << 0 << 12 << 10;
    QTest::newRow("not before a small letter") << QStringLiteral("One. Two. three") << true << 6 << 12 << -1;
    QTest::newRow("not inside a number") << QStringLiteral("Pi is 3.14 and more") << true << 0 << 15 << -1;
    QTest::newRow("after 。 without a space") << QStringLiteral("今天很好。我们去。公园") << true << 0 << 10 << 9;
    QTest::newRow("after ？ and its closing bracket")
        << QStringLiteral("本当ですか？」と言った") << true << 0 << 9 << 7;
    // The search leaves out `after` and takes in `upTo`: the break at 10 is not found from 10, but
    // the next row finds it up to 10.
    QTest::newRow("none after `after`") << QStringLiteral("One. Two. Three") << true << 10 << 12 << -1;
    QTest::newRow("at upTo itself") << QStringLiteral("One. Two. Three") << true << 0 << 10 << 10;
    // Thai puts no spaces between words. The first word has 7 letters and the second ends at 11,
    // past the limit.
    QTest::newRow("Thai words") << QStringLiteral("ภาษาไทยง่ายมาก") << false << 0 << 10 << 7;
    // The first word fills units 0 to 6, so its end at 7 lies just past `upTo` and no break is
    // left in the range.
    QTest::newRow("Japanese words") << QStringLiteral("コンピューターを使う") << false << 1 << 6 << -1;
}

void UnicodeTest::lastBreaks()
{
    QFETCH(QString, text);
    QFETCH(bool, sentence);
    QFETCH(int, after);
    QFETCH(int, upTo);
    QFETCH(int, found);
    const auto kind = sentence ? unicode::TextBreak::sentence : unicode::TextBreak::word;
    QCOMPARE(unicode::lastBreak(text, kind, after, upTo), qsizetype(found));
}

QTEST_GUILESS_MAIN(UnicodeTest)
#include "tst_unicode.moc"
