/*
 * Tests how the list markup of a word-processing document turns into the label text shown before
 * its paragraphs. Small helpers assemble abstract definitions and instances as XML strings, the
 * parser makes a model from them together with a style sheet, and the tests then ask that model
 * for labels, list membership or resolved definitions. Labelling advances counters held in the
 * model, so the order of the requests is part of the expectation and a model serves one scenario.
 * The data-driven tests draw their rows from a slot with the same name and the suffix _data.
 */
#include "DocxBuilder.h"

#include "documents/word/Numbering.h"
#include "documents/word/WordPartXML.h"

#include <QTest>

using namespace lectoria;
using test::DocxBuilder;

namespace {

// Both parse calls in numbering() must get the same names, or styles and lists would be read by
// different namespaces.
const WordNames names { DocxBuilder::wordNamespace, QStringLiteral("w") };

// Builds one level definition. Text and extra go in unescaped, so they must already be valid
// inside XML; extra is whole elements placed after the label text.
QString level(int ilvl, const QString& text, const QString& extra = {}, int start = 1)
{
    // Only this first piece goes through arg(). The label text is appended afterwards because it
    // holds placeholders such as %1 itself, which a later arg() would replace.
    return QStringLiteral("<w:lvl w:ilvl=\"%1\"><w:start w:val=\"%2\"/>").arg(ilvl).arg(start)
        + QStringLiteral("<w:lvlText w:val=\"") + text + QStringLiteral("\"/>") + extra + QStringLiteral("</w:lvl>");
}

// Parses numbering markup into a model with fresh counters. The style sheet has to be parsed
// first, since the numbering parser takes it to follow links through styles.
Numbering numbering(const QString& markup, const QString& styles = {})
{
    DocxBuilder builder;
    builder.numbering = markup;
    builder.styles = styles;
    StyleSheet sheet = StyleSheet::parse(builder.stylesXML(), names, ThemeFonts());
    return Numbering::parse(builder.numberingXML(), names, ThemeFonts(), sheet);
}

// Labels for a sequence of "instance:level" paragraphs.
QStringList labels(Numbering& model, const QStringList& paragraphs)
{
    QStringList result;
    for (const QString& paragraph : paragraphs) {
        // "1:2" gives instance "1" and level 2. The colon is required, because parts[1] is read
        // without a check.
        const QStringList parts = paragraph.split(QLatin1Char(':'));
        // Each call counts one paragraph, so the labels must be asked for in document order and
        // exactly once per paragraph.
        const auto label = model.label(parts[0], parts[1].toInt());
        // A dash stands for a paragraph without a label, which keeps the result the same length as
        // the input.
        result << (label ? label->text : QStringLiteral("-"));
    }
    return result;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot once per row of its
// _data partner, or once if it has none.
class WordNumberingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatsNumbers_data();
    void formatsNumbers();
    void countsLists_data();
    void countsLists();
    void turnsBulletsIntoCharacters_data();
    void turnsBulletsIntoCharacters();
    void findsListMembership();
    void followsStyleLinksWithoutLooping();
    void makesParagraphKeys();
};

void WordNumberingTest::formatsNumbers_data()
{
    // Column names and types must match the QFETCH calls in formatsNumbers(). That is why the
    // numbers below are wrapped in qint64: a plain int would not fit the column.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lowerRoman 4") << qint64(4) << "lowerRoman"
                                  << "iv";
    // The largest number written in Roman digits: MMM for 3000, CM for 900, XC for 90 and IX for
    // 9. The next row, 4000, falls back to decimal.
    QTest::newRow("upperRoman 3999") << qint64(3999) << "upperRoman"
                                     << "MMMCMXCIX";
    QTest::newRow("upperRoman 4000") << qint64(4000) << "upperRoman"
                                     << "4000";
    // Letters start at 1, so zero has none and comes out as a decimal digit.
    QTest::newRow("upperLetter 0") << qint64(0) << "upperLetter"
                                   << "0";
    // Letters repeat instead of carrying as in spreadsheet columns. For 28, (28 - 1) % 26 = 1
    // picks B and (28 - 1) / 26 + 1 = 2 is the repeat count, so the label is BB and not AB.
    QTest::newRow("upperLetter 28") << qint64(28) << "upperLetter"
                                    << "BB";
    QTest::newRow("lowerLetter 52") << qint64(52) << "lowerLetter"
                                    << "zz";
    // One past a full round of 26 x 2 = 52, so the letter returns to a and the count rises to
    // three.
    QTest::newRow("lowerLetter 53") << qint64(53) << "lowerLetter"
                                    << "aaa";
    // 780 is 26 x 30, the last value that needs thirty letters. From 781 on there would be
    // thirty-one, and the number is written in decimal, which keeps labels short for huge values.
    QTest::newRow("lowerLetter 780: thirty letters") << qint64(780) << "lowerLetter" << QString(30, u'z');
    QTest::newRow("lowerLetter 781: decimal") << qint64(781) << "lowerLetter"
                                              << "781";
    QTest::newRow("upperLetter 32767: decimal") << qint64(32767) << "upperLetter"
                                                << "32767";
    // The last two digits decide first: 12 takes "th" although the number ends in 2, while 122
    // ends in 22 and takes "nd".
    QTest::newRow("ordinal 112") << qint64(112) << "ordinal"
                                 << "112th";
    QTest::newRow("ordinal 122") << qint64(122) << "ordinal"
                                 << "122nd";
    QTest::newRow("ordinal 3") << qint64(3) << "ordinal"
                               << "3rd";
    // A negative number gets "th" whatever its last digit, so -1 does not become "-1st".
    QTest::newRow("ordinal -1") << qint64(-1) << "ordinal"
                                << "-1th";
    // Padding reaches two digits and no further; 10 stays as it is.
    QTest::newRow("decimalZero 7") << qint64(7) << "decimalZero"
                                   << "07";
    QTest::newRow("decimalZero 10") << qint64(10) << "decimalZero"
                                    << "10";
    QTest::newRow("cardinalText 21") << qint64(21) << "cardinalText"
                                     << "Twenty-one";
    QTest::newRow("cardinalText 101") << qint64(101) << "cardinalText"
                                      << "One hundred one";
    // Only the last word turns into an ordinal, so "Twenty" stays and "one" becomes "first". The
    // rows for 12, 40 and 100 cover an irregular word, the change from y to ieth, and a plain th.
    QTest::newRow("ordinalText 21") << qint64(21) << "ordinalText"
                                    << "Twenty-first";
    QTest::newRow("ordinalText 12") << qint64(12) << "ordinalText"
                                    << "Twelfth";
    QTest::newRow("ordinalText 40") << qint64(40) << "ordinalText"
                                    << "Fortieth";
    QTest::newRow("ordinalText 100") << qint64(100) << "ordinalText"
                                     << "One hundredth";
    // U+2473 is the circled 20, the end of the run that starts at U+2460 for 1. The next row shows
    // that 21 has no sign in that run and is written in decimal.
    QTest::newRow("circle 20") << qint64(20) << "decimalEnclosedCircle"
                               << "\u2473";
    QTest::newRow("circle 21") << qint64(21) << "decimalEnclosedCircle"
                               << "21";
    QTest::newRow("paren") << qint64(5) << "decimalEnclosedParen"
                           << "(5)";
    QTest::newRow("fullstop") << qint64(5) << "decimalEnclosedFullstop"
                              << "5.";
    // Formats without a visible number give an empty string, unlike the unrecognised format below,
    // which falls back to decimal.
    QTest::newRow("none") << qint64(5) << "none"
                          << "";
    QTest::newRow("bullet") << qint64(5) << "bullet"
                            << "";
    QTest::newRow("unknown") << qint64(5) << "chicago"
                             << "5";
    QTest::newRow("negative decimal") << qint64(-3) << "decimal"
                                      << "-3";
}

// formatNumber() is called on the class, so these rows need no parsed model and touch no counters.
void WordNumberingTest::formatsNumbers()
{
    QFETCH(qint64, value);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(Numbering::formatNumber(value, format), expected);
}

void WordNumberingTest::countsLists_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QStringList>("expected");
    // Wraps level 0 and an optional second level in abstract definition 0, used by instance 1. An
    // empty second level leaves a list with one level.
    const auto twoLevels = [](const QString& second) {
        return QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">") + level(0, QStringLiteral("%1.")) + second
            + QStringLiteral("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    };
    QTest::newRow("simple") << twoLevels(QString()) << QStringList { "1:0", "1:0", "1:0" }
                            << QStringList { "1.", "2.", "3." };
    // Placeholders count from one and levels from zero, so %2 in level 1 shows that level's own
    // number. The second level 0 paragraph sends level 1 back to its start, hence "1)" at the end.
    QTest::newRow("deeper level restarts")
        << twoLevels(level(1, QStringLiteral("%2)"))) << QStringList { "1:0", "1:1", "1:1", "1:0", "1:1" }
        << QStringList { "1.", "1)", "2)", "2.", "1)" };
    // A restart value of 0 switches the reset off: level 1 goes on to 2 although a level 0
    // paragraph came in between.
    QTest::newRow("lvlRestart 0 keeps counting")
        << twoLevels(level(1, QStringLiteral("%2)"), QStringLiteral("<w:lvlRestart w:val=\"0\"/>")))
        << QStringList { "1:0", "1:1", "1:0", "1:1" } << QStringList { "1.", "1)", "2.", "2)" };
    // The restart value counts levels from one, so 1 names level 0. For level 1 the outcome equals
    // the default.
    QTest::newRow("lvlRestart 1 restarts after level 0")
        << twoLevels(level(1, QStringLiteral("%2)"), QStringLiteral("<w:lvlRestart w:val=\"1\"/>")))
        << QStringList { "1:0", "1:1", "1:0", "1:1" } << QStringList { "1.", "1)", "2.", "1)" };
    // A level never started reads as its start where a deeper label shows it; one restarted since it
    // last numbered a paragraph reads one below its start.
    QTest::newRow("level 1 before level 0")
        << twoLevels(level(1, QStringLiteral("%1.%2"))) << QStringList { "1:1", "1:1" } << QStringList { "1.1", "1.2" };
    // Only level 0 takes the given start; the two deeper levels start at 1. Their labels spell out
    // the higher levels, which exposes the state of those counters.
    const auto threeLevels = [](int firstStart) {
        return QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">") + level(0, QStringLiteral("%1."), {}, firstStart)
            + level(1, QStringLiteral("%1.%2)")) + level(2, QStringLiteral("%1.%2.%3)"))
            + QStringLiteral("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>");
    };
    // Showing a higher level in a deeper label does not use up its number: after "1.1.1)" the
    // first level 1 paragraph still gets 1, and so does the first level 0 paragraph.
    QTest::newRow("list opening at its third level")
        << threeLevels(1) << QStringList { "1:2", "1:1", "1:0" } << QStringList { "1.1.1)", "1.1)", "1." };
    QTest::newRow("never started level reads its own start")
        << threeLevels(5) << QStringList { "1:1" } << QStringList { "5.1)" };
    QTest::newRow("skipped level below a started one")
        << threeLevels(1) << QStringList { "1:0", "1:2" } << QStringList { "1.", "1.1.1)" };
    // The second level 0 paragraph resets level 1 from 1 to 0, ready to be raised to 1 by its next
    // paragraph. The level 2 paragraph arrives first and shows that 0, giving "2.0.1)".
    QTest::newRow("restarted level reads one below its start")
        << threeLevels(1) << QStringList { "1:0", "1:1", "1:0", "1:2" } << QStringList { "1.", "1.1)", "2.", "2.0.1)" };
    // Legal numbering shows the higher levels in decimal: level 0 labels itself "I", but the same
    // counter reads 1 inside the level 1 label.
    QTest::newRow("legal numbering") << QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">")
            + level(0, QStringLiteral("%1"), QStringLiteral("<w:numFmt w:val=\"upperRoman\"/>"))
            + level(1, QStringLiteral("%1)"), QStringLiteral("<w:isLgl/>"))
            + QStringLiteral("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")
                                     << QStringList { "1:0", "1:1" } << QStringList { "I", "1)" };
    // A percent sign at the end of the text is dropped, and a doubled one leaves a single sign.
    QTest::newRow("percent signs") << QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">")
            + level(0, QStringLiteral("100%")) + level(1, QStringLiteral("%%"))
            + QStringLiteral("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")
                                   << QStringList { "1:0", "1:1" } << QStringList { "100", "%" };
    // Sets up two instances of one abstract definition; the overrides belong to instance 2 alone.
    const auto shared = [](const QString& overrides) {
        return QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">") + level(0, QStringLiteral("%1"))
            + QStringLiteral("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
                             "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/>")
            + overrides + QStringLiteral("</w:num>");
    };
    QTest::newRow("instances continue one counting")
        << shared(QString()) << QStringList { "1:0", "1:0", "2:0", "2:0" } << QStringList { "1", "2", "3", "4" };
    // The override takes effect when instance 2 first numbers a paragraph, turning the shared
    // counter from 2 back to 1. Instance 1 then continues with 2, and instance 2 with 3 without a
    // second restart.
    QTest::newRow("start override restarts once")
        << shared(QStringLiteral("<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"1\"/></w:lvlOverride>"))
        << QStringList { "1:0", "1:0", "2:0", "1:0", "2:0" } << QStringList { "1", "2", "1", "2", "3" };
    // A whole level inside the override replaces both text and start for instance 2, so it opens
    // at "(5)" while instance 1 keeps the plain number.
    QTest::newRow("level override") << shared(QStringLiteral("<w:lvlOverride w:ilvl=\"0\">")
        + level(0, QStringLiteral("(%1)"), {}, 5) + QStringLiteral("</w:lvlOverride>"))
                                    << QStringList { "1:0", "2:0", "2:0" } << QStringList { "1", "(5)", "(6)" };
    // The replacement relies on the exact text level() writes for a start of 1. The long number
    // does not fit an integer; it is held at 32767, and counting then goes on past that to 32768.
    QTest::newRow("hostile start is clamped") << twoLevels(QString()).replace(
        QStringLiteral("w:start w:val=\"1\""), QStringLiteral("w:start w:val=\"99999999999999999999999\""))
                                              << QStringList { "1:0", "1:0" } << QStringList { "32767.", "32768." };
    // Neither instance 9 nor level 4 is defined. Both give no label instead of an error.
    QTest::newRow("unknown instance or level")
        << twoLevels(QString()) << QStringList { "9:0", "1:4" } << QStringList { "-", "-" };
}

void WordNumberingTest::countsLists()
{
    QFETCH(QString, markup);
    QFETCH(QStringList, paragraphs);
    QFETCH(QStringList, expected);
    // Built anew for each row, because counts left from one row would shift the labels of the
    // next.
    Numbering model = numbering(markup);
    QCOMPARE(labels(model, paragraphs), expected);
}

void WordNumberingTest::turnsBulletsIntoCharacters_data()
{
    // The columns give the bullet's font, its character, further level markup, the expected text,
    // and whether the font setting survives in the label's run properties.
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("keepsFont");
    // U+F0B7 is a private-use code that only makes sense in the Symbol font, so character and font
    // have to stay together.
    QTest::newRow("Symbol keeps its character") << "Symbol"
                                                << "\uF0B7" << QString() << "\uF0B7" << true;
    // The private-use code becomes an ordinary Unicode square. The font must then go, since in
    // Wingdings the new character would not mean a square.
    QTest::newRow("Wingdings square") << "Wingdings"
                                      << "\uF0A7" << QString() << "\u25AA" << false;
    // The same symbol codes occur with and without the F000 offset: 00FC and F0FE are looked up as
    // FC and FE.
    QTest::newRow("Wingdings check marks") << "Wingdings"
                                           << "\u00FC\uF0FE" << QString() << "\u2713\u2611" << false;
    // A Wingdings code outside the mapping becomes the common bullet U+2022, again without the
    // font.
    QTest::newRow("Wingdings unmapped") << "Wingdings"
                                        << "\uF020" << QString() << "\u2022" << false;
    QTest::newRow("no font, private use") << QString() << "\uF0B7" << QString() << "\u2022" << false;
    QTest::newRow("other font, plain dash") << "Arial"
                                            << "-" << QString() << "-" << true;
    // The picture reference outweighs the text "x": the label is a common bullet, and the named
    // font stays.
    QTest::newRow("picture bullet") << "Arial"
                                    << "x"
                                    << "<w:lvlPicBulletId w:val=\"0\"/>"
                                    << "\u2022" << true;
}

void WordNumberingTest::turnsBulletsIntoCharacters()
{
    QFETCH(QString, font);
    QFETCH(QString, text);
    QFETCH(QString, extra);
    QFETCH(QString, expected);
    QFETCH(bool, keepsFont);
    // Without a font the run properties are left out altogether. The single arg() fills both
    // places marked %1.
    const QString fonts = font.isEmpty()
        ? QString()
        : QStringLiteral("<w:rPr><w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\"/><w:b/></w:rPr>").arg(font);
    Numbering model = numbering(QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">")
        + level(0, text, QStringLiteral("<w:numFmt w:val=\"bullet\"/>") + extra + fonts)
        + QStringLiteral("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"));
    const auto label = model.label(QStringLiteral("1"), 0);
    // Ends the test here if there is no label, before the lines below dereference it.
    QVERIFY(label);
    QCOMPARE(label->text, expected);
    // A row without a font has no rFonts to keep, whatever its keepsFont says.
    QCOMPARE(label->run.has(QStringLiteral("rFonts")), keepsFont && !font.isEmpty());
    // The markup names no suffix, so this checks the default.
    QCOMPARE(label->suffix, QStringLiteral("tab"));
}

void WordNumberingTest::findsListMembership()
{
    // Levels 0, 2 and 8 exist and those between them do not, so the cases below can tell a clamped
    // level from an undefined one. Level 2 is tied to the paragraph style ListDeep.
    Numbering model = numbering(QStringLiteral("<w:abstractNum w:abstractNumId=\"0\">") + level(0, QStringLiteral("%1"))
        + level(2, QStringLiteral("%3"), QStringLiteral("<w:pStyle w:val=\"ListDeep\"/>"))
        + level(8, QStringLiteral("%9"))
        + QStringLiteral("</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"));
    // Wraps the given children in a numPr element with the namespace declared, parses it and asks
    // the model which instance and level it means.
    const auto item = [&](const QString& numPr, const std::optional<QString>& style = std::nullopt) {
        const XMLDocument document = XMLDocument::parse(
            QStringLiteral("<w:numPr xmlns:w=\"%1\">%2</w:numPr>").arg(names.namespaceURI, numPr).toUtf8());
        return model.item(document.root(), style);
    };
    using Item = Numbering::Item;
    // Levels are clamped to 0 through 8, so 12 becomes 8 and the -1 below becomes 0. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(item(QStringLiteral("<w:numId w:val=\"1\"/><w:ilvl w:val=\"12\"/>")), (Item { QStringLiteral("1"), 8 }));
    QCOMPARE(item(QStringLiteral("<w:numId w:val=\"1\"/><w:ilvl w:val=\"-1\"/>")), (Item { QStringLiteral("1"), 0 }));
    // With no level given, the paragraph's style chooses it: ListDeep is linked to level 2.
    QCOMPARE(
        item(QStringLiteral("<w:numId w:val=\"1\"/>"), QStringLiteral("ListDeep")), (Item { QStringLiteral("1"), 2 }));
    QCOMPARE(item(QStringLiteral("<w:numId w:val=\"1\"/><w:ilvl w:val=\"1\"/>")), std::nullopt); // no definition
    // Instance 0 is how the format takes a paragraph out of a list. The next two cases have no
    // instance at all and one that is not defined.
    QCOMPARE(item(QStringLiteral("<w:numId w:val=\"0\"/>")), std::nullopt);
    QCOMPARE(item(QStringLiteral("<w:ilvl w:val=\"0\"/>")), std::nullopt);
    QCOMPARE(item(QStringLiteral("<w:numId w:val=\"7\"/>")), std::nullopt);
}

// A style link sends an abstract definition on to a style, from there to an instance and so to
// another abstract definition. Resolving has to stop when that path returns to a definition it has
// already passed.
void WordNumberingTest::followsStyleLinksWithoutLooping()
{
    // Abstract 1 links through style A to instance 2 (abstract 2), which links back through style B
    // to instance 1 (abstract 1): the loop closes at abstract 1.
    Numbering model = numbering(
        QStringLiteral("<w:abstractNum w:abstractNumId=\"1\"><w:numStyleLink w:val=\"A\"/></w:abstractNum>"
                       "<w:abstractNum w:abstractNumId=\"2\"><w:numStyleLink w:val=\"B\"/></w:abstractNum>"
                       "<w:abstractNum w:abstractNumId=\"3\">")
            + level(0, QStringLiteral("%1"))
            + QStringLiteral("<w:numStyleLink w:val=\"C\"/></w:abstractNum>"
                             "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
                             "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>"),
        QStringLiteral("<w:style w:styleId=\"A\"><w:pPr><w:numPr><w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style>"
                       "<w:style w:styleId=\"B\"><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:style>"));
    // From 1 the path runs to 2 and back to 1, and from 2 it runs to 1 and back to 2. In both
    // cases the result is the definition it started from.
    QCOMPARE(model.resolveAbstractID(QStringLiteral("1")), QStringLiteral("1"));
    QCOMPARE(model.resolveAbstractID(QStringLiteral("2")), QStringLiteral("2"));
    QCOMPARE(model.resolveAbstractID(QStringLiteral("3")), QStringLiteral("3")); // style C is missing
}

void WordNumberingTest::makesParagraphKeys()
{
    // Spaces and punctuation go; letters, digits and case stay.
    QCOMPARE(paragraphKey(u"1. Hello, World!"), QStringLiteral("1HelloWorld"));
    // Text of nothing but white space, the no-break space included, has an empty key.
    QCOMPARE(paragraphKey(u" \t \u00A0"), QString());
    // The Devanagari vowel sign and virama are combining marks and must stay with their letters.
    // U+1D7D9 is a digit stored as two UTF-16 units, so it survives only if whole code points are
    // examined; the bullet is dropped.
    QCOMPARE(paragraphKey(u"Caf\u00E9 \u0928\u092E\u0938\u094D\u0924\u0947 \U0001D7D9\u2022"),
        QStringLiteral("Caf\u00E9\u0928\u092E\u0938\u094D\u0924\u0947\U0001D7D9"));
}

// Supplies main() with a core application and no GUI. The moc output has to be included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(WordNumberingTest)
#include "tst_wordnumbering.moc"
