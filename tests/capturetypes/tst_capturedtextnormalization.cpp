/*
 * Checks how captured text is put back into paragraphs: five yes-or-no questions about a single
 * line, the joining or keeping of lines in normalizeCapturedText(), and the split words that
 * lineEndHyphenations() finds at line ends. The last two meet in the key, such as infor-mation:
 * one function reports it, and the other looks it up in the decisions to drop or keep the hyphen.
 * The rows of each `_data` function feed the test of the same name, so a new case usually needs
 * just a new row. Many rows stand on either side of a limit and have to move together with it.
 */
#include "capturetypes/CapturedTextNormalization.h"

#include <QTest>

using namespace lectoria;

// Lets the test columns carry these types. The macro has to stand outside all namespaces and
// before the first use of the type in a column.
Q_DECLARE_METATYPE(lectoria::HyphenDecisions)
Q_DECLARE_METATYPE(std::set<QString>)

namespace {

// Prose lines of 28 to 120 characters without a sentence end, as a page wraps them.
const QString prose1 = QStringLiteral("The committee reviewed the proposal at length during the");
// The three lines have 56, 56 and 57 characters, so a few more, such as a tab and a digit, leave
// them in the range. The rows that need a full stop add it themselves.
const QString prose2 = QStringLiteral("autumn meeting and agreed on a plan for the coming years");
const QString prose3 = QStringLiteral("which the members will present to the board in the spring");

// Adds no line break after the last line; an empty string in the list makes a blank line.
QString lines(const QStringList& list)
{
    return list.join(u'\n');
}

} // namespace

class CapturedTextNormalizationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineTests_data();
    void lineTests();
    void normalize_data();
    void normalize();
    void lineEndsDoNotMatter_data();
    void lineEndsDoNotMatter();
    void hyphenations_data();
    void hyphenations();
};

// The first column picks the function that lineTests() calls, the other two give its argument and
// the expected answer.
void CapturedTextNormalizationTest::lineTests_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("expected");

    QTest::newRow("bullet") << "list" << QStringLiteral("• point") << true;
    QTest::newRow("bullet, anything after") << "list" << QStringLiteral("●x") << true;
    QTest::newRow("hyphen bullet, a temperature too") << "list" << QStringLiteral("-5 °C") << true;
    QTest::newRow("en dash bullet") << "list" << QStringLiteral("– item") << true;
    QTest::newRow("1. Item") << "list" << QStringLiteral("1. Item") << true;
    QTest::newRow("3) Item") << "list" << QStringLiteral("3) Item") << true;
    // A single numeral makes a list item, two digits do not. In normalize_data() a line with the
    // same start is joined to the prose around it.
    QTest::newRow("10. Item is no list item") << "list" << QStringLiteral("10. Item") << false;
    QTest::newRow("a) Item") << "list" << QStringLiteral("a) Item") << true;
    // A letter takes the bracket but not the full stop, while a numeral takes both.
    QTest::newRow("a. Item is not") << "list" << QStringLiteral("a. Item") << false;
    // The end of the line serves as well as white space after the mark. In the next row a digit
    // follows the full stop, so 1.5 does not start a list.
    QTest::newRow("numeral and mark alone") << "list" << QStringLiteral("1.") << true;
    QTest::newRow("decimal number") << "list" << QStringLiteral("1.5 litres") << false;
    // ½ and the Roman numeral Ⅳ are numbers by Unicode category but no decimal digits, so
    // QChar::isDigit() would turn both down where these rows ask for a yes.
    QTest::newRow("vulgar fraction is a number") << "list" << QStringLiteral("½) half") << true;
    QTest::newRow("Roman numeral is a number") << "list" << QStringLiteral("\u2163. Fourth") << true;
    // This row and the next hold the function to lines that have no second or no first character
    // to look at.
    QTest::newRow("one character") << "list" << QStringLiteral("A") << false;
    QTest::newRow("empty") << "list" << QString() << false;

    QTest::newRow("heading") << "heading" << QStringLiteral("SUMMARY OF RESULTS") << true;
    // Three letters are one short, and the digits do not make up for it. PART 2: DATA in the next
    // row has eight letters.
    QTest::newRow("heading needs four letters") << "heading" << QStringLiteral("ABC 123") << false;
    QTest::newRow("digits do not count") << "heading" << QStringLiteral("PART 2: DATA") << true;
    QTest::newRow("mixed case") << "heading" << QStringLiteral("Summary of Results") << false;
    QTest::newRow("accented capitals") << "heading" << QStringLiteral("ÉTÉ À PARIS") << true;
    // These letters have no case. The rule is that none is lower case, not that each one is upper
    // case.
    QTest::newRow("uncased script") << "heading" << QStringLiteral("東京大学入試") << true;
    QTest::newRow("81 characters") << "heading" << QString(81, u'A') << false;
    QTest::newRow("80 characters") << "heading" << QString(80, u'A') << true;
    // ª is Alphabetic and Lowercase though not a lower-case letter by general category.
    QTest::newRow("lowercase by property") << "heading" << QStringLiteral("NUMEROª UNO") << false;

    QTest::newRow("label") << "label" << QStringLiteral("Name: Jane Doe") << true;
    QTest::newRow("label with / and -") << "label" << QStringLiteral("Date/Time of well-being: now") << true;
    // White space is no value, and in the next row it is no label either: something must stand on
    // both sides of the colon.
    QTest::newRow("no value") << "label" << QStringLiteral("Name:  ") << false;
    QTest::newRow("no label") << "label" << QStringLiteral(" : value") << false;
    QTest::newRow("digit in the label") << "label" << QStringLiteral("Phone 2: 555 0100") << false;
    // The 28 characters are those before the colon; the colon and the value come on top. The outer
    // QString makes the sum the plain string that the column holds, also where `+` yields a string
    // builder.
    QTest::newRow("label of 28") << "label" << QString(QString(28, u'x') + QStringLiteral(": value")) << true;
    QTest::newRow("label of 29") << "label" << QString(QString(29, u'x') + QStringLiteral(": value")) << false;
    // Split at the first colon, the label is Time and the value 10:30. Split at the last one, the
    // label would be Time: 10, and a digit in the label gives a no.
    QTest::newRow("only the first colon") << "label" << QStringLiteral("Time: 10:30") << true;

    // A tab or two spaces in a row are enough by themselves, without a mark such as a comma.
    QTest::newRow("tab") << "table" << QStringLiteral("Total\t42") << true;
    QTest::newRow("two spaces") << "table" << QStringLiteral("Total  42") << true;
    // Without a wide gap, marks in a short line decide: two colons and a comma in four words and
    // 18 characters.
    QTest::newRow("short with marks") << "table" << QStringLiteral("Price: $5, tax: $1") << true;
    QTest::newRow("one mark") << "table" << QStringLiteral("Paris, France") << false;
    // Six commas in just 19 characters, but seven words are too many.
    QTest::newRow("seven words") << "table" << QStringLiteral("a, b, c, d, e, f, g") << false;
    QTest::newRow("longer than 35") << "table" << QStringLiteral("one, two, three, four: and then five") << false;

    QTest::newRow("full stop") << "sentence" << QStringLiteral("Done.") << true;
    QTest::newRow("white space after") << "sentence" << QStringLiteral("Done!\t ") << true;
    QTest::newRow("question") << "sentence" << QStringLiteral("Really?") << true;
    QTest::newRow("no mark") << "sentence" << QStringLiteral("and so on") << false;
    // The last character that is not white space decides. Here that is the bracket, so the full
    // stop before it does not count.
    QTest::newRow("closing bracket") << "sentence" << QStringLiteral("(Done.)") << false;
    QTest::newRow("ellipsis character") << "sentence" << QStringLiteral("Wait…") << false;
    // Once the white space is passed over, no character is left to look at, and the answer has to
    // be no.
    QTest::newRow("blank") << "sentence" << QStringLiteral("   ") << false;
}

// `sentence` is handled by the last branch, which takes whatever the others do not, so a row with
// a new test name needs a branch of its own.
void CapturedTextNormalizationTest::lineTests()
{
    QFETCH(QString, test);
    QFETCH(QString, line);
    QFETCH(bool, expected);
    if (test == u"list")
        QCOMPARE(capturedtext::isListItemStart(line), expected);
    else if (test == u"heading")
        QCOMPARE(capturedtext::isUppercaseHeading(line), expected);
    else if (test == u"label")
        QCOMPARE(capturedtext::isLabelLine(line), expected);
    else if (test == u"table")
        QCOMPARE(capturedtext::isTableLikeLine(line), expected);
    else
        QCOMPARE(capturedtext::endsSentence(line), expected);
}

void CapturedTextNormalizationTest::normalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<HyphenDecisions>("decisions");
    QTest::addColumn<QString>("expected");

    // With no decision for a word, its hyphen stays.
    const HyphenDecisions none;
    QTest::newRow("empty") << QString() << none << QString();
    // The no-break space, the line separator U+2028 and the form feed count as white space too.
    // QString() compares equal to an empty string.
    QTest::newRow("white space and line breaks only")
        << QStringLiteral(" \t\n\r\n\u00A0\u2028\n\f ") << none << QString();
    // The line with just a space and a tab counts as blank like the empty ones, and the breaks at
    // the end of the text vanish.
    QTest::newRow("blank lines between paragraphs become one")
        << QStringLiteral("First paragraph.\n\n\n \t\nSecond paragraph.\n\n\n") << none
        << QStringLiteral("First paragraph.\n\nSecond paragraph.");
    QTest::newRow("three prose lines become one")
        << lines({ prose1, prose2, prose3 + u'.' }) << none << QString(prose1 + u' ' + prose2 + u' ' + prose3 + u'.');
    QTest::newRow("white space runs inside prose collapse")
        << lines({ prose1 + QStringLiteral("  \t "), QStringLiteral("  ") + prose2, prose3 }) << none
        << QString(prose1 + u' ' + prose2 + u' ' + prose3);

    // A list line keeps a line of its own inside prose, and the prose after it joins it.
    const QString listShape = prose1 + u' ' + prose2 + u'\n' + QStringLiteral("%1 ") + prose3;
    QTest::newRow("bullet inside prose") << lines({ prose1, prose2, QStringLiteral("• second point"), prose3 }) << none
                                         << listShape.arg(QStringLiteral("• second point"));
    QTest::newRow("numbered line inside prose") << lines({ prose1, prose2, QStringLiteral("2. second point"), prose3 })
                                                << none << listShape.arg(QStringLiteral("2. second point"));
    // A heading inside a block behaves like a list line: it starts a line, and the prose after it
    // goes on in that same line.
    QTest::newRow("heading inside prose") << lines({ prose1, prose2, QStringLiteral("SUMMARY OF RESULTS"), prose3 })
                                          << none << listShape.arg(QStringLiteral("SUMMARY OF RESULTS"));
    QTest::newRow("10. is prose") << lines({ prose1, prose2, QStringLiteral("10. second point"), prose3 }) << none
                                  << QString(prose1 + u' ' + prose2 + QStringLiteral(" 10. second point ") + prose3);
    // The double space in the third line becomes one although the line break stays: keeping lines
    // does not keep their inner white space.
    QTest::newRow("a list keeps its lines")
        << QStringLiteral("Shopping:\n• bread\n• milk and  honey\n1. first\n2) second") << none
        << QStringLiteral("Shopping:\n• bread\n• milk and honey\n1. first\n2) second");
    QTest::newRow("heading block") << QStringLiteral("INTRODUCTION\n\nSome text.") << none
                                   << QStringLiteral("INTRODUCTION\n\nSome text.");
    QTest::newRow("label lines keep their lines")
        << QStringLiteral("Name: Jane Doe\nPhone: 555 0100\nCity: Springfield") << none
        << QStringLiteral("Name: Jane Doe\nPhone: 555 0100\nCity: Springfield");
    // These lines are long enough for prose; their tabs keep them apart. The result has no tabs
    // left, so the lines have to be judged before their white space is collapsed.
    QTest::newRow("table rows keep their lines")
        << lines({ prose1 + QStringLiteral("\t1"), prose2 + QStringLiteral("\t2"), prose3 + QStringLiteral("\t3") })
        << none
        << lines({ prose1 + QStringLiteral(" 1"), prose2 + QStringLiteral(" 2"), prose3 + QStringLiteral(" 3") });

    // The first of two lines needs 35 characters; the next row has 34 and keeps its break. The
    // second line has a limit of its own: 33 characters are enough here, while 19 two rows below
    // are not.
    QTest::newRow("two lines, first of 35: joined")
        << QStringLiteral("Many of the people who answered say\nthat they prefer tea over coffee.") << none
        << QStringLiteral("Many of the people who answered say that they prefer tea over coffee.");
    QTest::newRow("two lines, first of 34: kept")
        << QStringLiteral("Most of the people we asked say so\nthat they prefer tea over coffee.") << none
        << QStringLiteral("Most of the people we asked say so\nthat they prefer tea over coffee.");
    QTest::newRow("two lines, second of 19: kept")
        << QStringLiteral("Many of the people who answered say\nthat they like tea.") << none
        << QStringLiteral("Many of the people who answered say\nthat they like tea.");
    // The first line has 36 characters and would be long enough, so it is the full stop that keeps
    // the break.
    QTest::newRow("two lines, first ends a sentence: kept")
        << QStringLiteral("Most of the people we asked said so.\nThat is what they told us at last.") << none
        << QStringLiteral("Most of the people we asked said so.\nThat is what they told us at last.");
    QTest::newRow("two lines, second starts a list: kept")
        << QStringLiteral("Many of the people who answered say\n• that they prefer tea over coffee") << none
        << QStringLiteral("Many of the people who answered say\n• that they prefer tea over coffee");
    QTest::newRow("three short lines keep their breaks")
        << QStringLiteral("a  b\nc\t d\ne   f") << none << QStringLiteral("a b\nc d\ne f");
    QTest::newRow("one line with tabs and spaces")
        << QStringLiteral("\t Hello\t\tworld   again \t") << none << QStringLiteral("Hello world again");

    // The word is split at the end of the first of three prose lines. They are joined in each
    // case, and the decision changes just the hyphen.
    const QString hyphenated = lines({ QStringLiteral("We collected a great deal of useful infor-"),
        QStringLiteral("mation about the people who live in this area"),
        QStringLiteral("and the ways they spend their long evenings.") });
    const QString joined = QStringLiteral("We collected a great deal of useful information about the people who live "
                                          "in this area and the ways they spend their long evenings.");
    // replace() works in place, hence the copy. Without a yes the hyphen stays, but the halves
    // still meet without a space.
    const QString kept = QString(joined).replace(QStringLiteral("information"), QStringLiteral("infor-mation"));
    QTest::newRow("infor-mation, checker says yes")
        << hyphenated << HyphenDecisions { { QStringLiteral("infor-mation"), true } } << joined;
    // A no gives the same text as no decision in the next row; it takes a yes to drop the hyphen.
    QTest::newRow("infor-mation, checker says no")
        << hyphenated << HyphenDecisions { { QStringLiteral("infor-mation"), false } } << kept;
    QTest::newRow("infor-mation, no decision") << hyphenated << none << kept;
    // The key has an ordinary hyphen although the text has U+00AD, so one decision serves both.
    QTest::newRow("soft hyphen dropped") << QString(hyphenated).replace(u'-', u'\u00AD')
                                         << HyphenDecisions { { QStringLiteral("infor-mation"), true } } << joined;
    // A kept soft hyphen stays U+00AD and is not turned into an ordinary one.
    QTest::newRow("soft hyphen kept") << QString(hyphenated).replace(u'-', u'\u00AD') << none
                                      << QString(kept).replace(u'-', u'\u00AD');
    // The next line starts with a capital, so this is no split word: the hyphen stays and the
    // lines are joined with a space, as other prose lines are.
    QTest::newRow("Jean- Paul")
        << lines({ QStringLiteral("Lines like this one that end with Jean-"),
               QStringLiteral("Paul and his sister walked to the old mill"),
               QStringLiteral("before the rain began in the late afternoon.") })
        << none
        << QStringLiteral("Lines like this one that end with Jean- Paul and his sister walked to the old mill before "
                          "the rain began in the late afternoon.");
    // The word before the hyphen counts as far back as the joined text goes.
    QTest::newRow("key reaches back over an earlier join")
        << lines({ QStringLiteral("We collected a great deal of useful infor-"), QStringLiteral("mation-"),
               QStringLiteral("al details about the people who live here and there") })
        << HyphenDecisions { { QStringLiteral("infor-mation"), true }, { QStringLiteral("information-al"), true } }
        << QStringLiteral(
               "We collected a great deal of useful informational details about the people who live here and there");
    // The lines of this block are kept because of the label, so even a yes for the word joins
    // nothing.
    QTest::newRow("hyphen in a kept block stays")
        << QStringLiteral("Name: infor-\nmation") << HyphenDecisions { { QStringLiteral("infor-mation"), true } }
        << QStringLiteral("Name: infor-\nmation");
}

void CapturedTextNormalizationTest::normalize()
{
    QFETCH(QString, text);
    QFETCH(HyphenDecisions, decisions);
    QFETCH(QString, expected);
    QCOMPARE(normalizeCapturedText(text, decisions), expected);
}

void CapturedTextNormalizationTest::lineEndsDoNotMatter_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("prose and a list") << lines({ prose1, prose2, QStringLiteral("• second point"), prose3, QString(),
        QString(), QStringLiteral("Name: Jane Doe"), QStringLiteral("City: Rome") });
    QTest::newRow("hyphen at a line end") << lines({ QStringLiteral("We collected a great deal of useful infor-"),
        QStringLiteral("mation about the people who live in this area"),
        QStringLiteral("and the ways they spend their long evenings.") });
}

void CapturedTextNormalizationTest::lineEndsDoNotMatter()
{
    QFETCH(QString, text);
    const HyphenDecisions decisions { { QStringLiteral("infor-mation"), true } };
    // The result for plain line feeds is the measure for the other two kinds of line end. Whether
    // it is right in itself is checked by normalize().
    const QString expected = normalizeCapturedText(text, decisions);
    // Together with the two comparisons below, this rules out a carriage return left over in their
    // results.
    QVERIFY(!expected.contains(u'\r'));
    // CR LF has to count as a single line end. Taken as two, it would put a blank line after each
    // line, which splits the prose into paragraphs and cuts infor- from mation.
    QCOMPARE(normalizeCapturedText(QString(text).replace(u'\n', QStringLiteral("\r\n")), decisions), expected);
    QCOMPARE(normalizeCapturedText(QString(text).replace(u'\n', u'\r'), decisions), expected);
    QCOMPARE(lineEndHyphenations(QString(text).replace(u'\n', QStringLiteral("\r\n"))), lineEndHyphenations(text));
    QCOMPARE(lineEndHyphenations(QString(text).replace(u'\n', u'\r')), lineEndHyphenations(text));
}

void CapturedTextNormalizationTest::hyphenations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::set<QString>>("expected");
    using Keys = std::set<QString>;
    // The key is in lower case, whatever the text has.
    QTest::newRow("infor-mation") << QStringLiteral("Infor-\nmation is") << Keys { QStringLiteral("infor-mation") };
    QTest::newRow("white space around the lines")
        << QStringLiteral("the infor- \t\n  mation, then") << Keys { QStringLiteral("infor-mation") };
    QTest::newRow("soft hyphen keyed with a hyphen")
        << QStringLiteral("infor\u00AD\nmation") << Keys { QStringLiteral("infor-mation") };
    // Going out from the hyphen, the letters run to the space on the left and to the digit on the
    // right, which gives semi and automatic. The hyphen of well-known is not at a line end and
    // gives no key.
    QTest::newRow("only the letters next to the hyphen")
        << QStringLiteral("a well-known semi-\nautomatic2 tool") << Keys { QStringLiteral("semi-automatic") };
    QTest::newRow("next line starts with a capital") << QStringLiteral("Jean-\nPaul") << Keys {};
    // A letter has to stand before the hyphen, so 2- gives nothing, and neither does the hyphen
    // alone in the next row.
    QTest::newRow("digit before the hyphen") << QStringLiteral("page 2-\nthree") << Keys {};
    QTest::newRow("hyphen alone") << QStringLiteral("-\nmation") << Keys {};
    QTest::newRow("blank line between") << QStringLiteral("infor-\n\nmation") << Keys {};
    // The line with a single space is blank and cuts infor- off, but mation- can still pair with
    // the line after it.
    QTest::newRow("a line after a blank line pairs with nothing")
        << QStringLiteral("infor-\n \nmation-\nal") << Keys { QStringLiteral("mation-al") };
    // Name: infor- is reported although normalizeCapturedText() keeps the lines of such a block,
    // so a key found here may go unused there.
    QTest::newRow("every pair, in any block")
        << QStringLiteral("Name: infor-\nmation\nStraßen-\nbahn")
        << Keys { QStringLiteral("infor-mation"), QStringLiteral("straßen-bahn") };
    // The accent is a character of its own after the E and no letter by category. The way back
    // from the hyphen has to pass it to reach the word, and the key keeps both characters instead
    // of a composed é.
    QTest::newRow("combining accent stays with its letter")
        << QStringLiteral("CAFE\u0301-\nteria") << Keys { QStringLiteral("cafe\u0301-teria") };
    // ª has to pass as a lower-case start, just as it rules out a heading above; a check of the
    // general category alone would find no pair.
    QTest::newRow("lowercase by property") << QStringLiteral("numero-\nªbc") << Keys { QStringLiteral("numero-ªbc") };
}

// A set has no order and no duplicates, so a row says which pairs are found, not how often or in
// what order.
void CapturedTextNormalizationTest::hyphenations()
{
    QFETCH(QString, text);
    QFETCH(std::set<QString>, expected);
    QCOMPARE(lineEndHyphenations(text), expected);
}

// Runs without an application object: the tests handle strings and need no event loop.
QTEST_APPLESS_MAIN(CapturedTextNormalizationTest)
#include "tst_capturedtextnormalization.moc"
