/*
 * Checks attributed text as a string plus runs of equal attributes, built, read and edited through
 * a builder. Most cases start from one 15-unit sample in three runs and compare the result as a
 * compact list of families and lengths, so a wrong split, a missed merge and a wrong length all
 * show in one string. Each call to the sample helper builds a fresh text, so edits in one case
 * cannot reach another. Positions and lengths count UTF-16 units, not visible characters.
 */
#include "documents/AttributedText.h"
#include "documents/AttributedTextBuilder.h"

#include <QTest>

using namespace lectoria;

namespace {

// Sets the family and leaves every other attribute at its default, so two results differ only when
// their families do.
TextAttributes font(const QString& family)
{
    TextAttributes attributes;
    attributes.fontFamily = family;
    return attributes;
}

// "family:length|family:length" for comparing run shapes at a glance.
QString shape(const AttributedText& text)
{
    QStringList parts;
    for (qsizetype index = 0; index < text.runs().size(); ++index) {
        const TextRange range = text.runRange(index);
        // A run without a family prints as "-", which keeps plain text visible in the comparison
        // instead of dereferencing an empty optional.
        parts << text.runs()[index].attributes->fontFamily.value_or(QStringLiteral("-")) + u':'
                + QString::number(range.length);
    }
    return parts.join(u'|');
}

// Serif covers units 0 to 5, Sans 6 to 9 and Serif 10 to 14. The expected positions in the cases
// below are counted from this layout, so a change here shifts them all.
AttributedText sample()
{
    AttributedTextBuilder builder;
    builder.append(u"Hello ", font("Serif"));
    builder.append(u"big ", font("Sans"));
    builder.append(u"world", font("Serif"));
    // build() is called on an rvalue, so the builder is given up here and must not be used
    // afterwards.
    return std::move(builder).build();
}

} // namespace

class AttributedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void appendMergesEqualNeighbours();
    void lookupWithEffectiveRanges();
    void enumerationClipsToTheRange();
    void replace_data();
    void replace();
    void modifyAttributesSplitsAndMerges();
    void substringKeepsAttributes();
};

void AttributedTextTest::appendMergesEqualNeighbours()
{
    AttributedTextBuilder builder;
    builder.append(u"ab", font("Serif"));
    // An empty append must leave no run behind, or it would stand between the two Serif pieces and
    // keep them from merging into one run of 2 + 2 = 4.
    builder.append(u"", font("Sans"));
    builder.append(u"cd", font("Serif")); // an equal set made separately
    builder.append(u"ef", font("Sans"));
    const AttributedText text = std::move(builder).build();
    QCOMPARE(text.string(), QStringLiteral("abcdef"));
    QCOMPARE(shape(text), QStringLiteral("Serif:4|Sans:2"));
    QCOMPARE(AttributedText(), AttributedText(QString()));
    // Equality takes in the attributes: the same six letters without families are a different
    // text.
    QVERIFY(text != AttributedText(QStringLiteral("abcdef")));
}

void AttributedTextTest::lookupWithEffectiveRanges()
{
    const AttributedText text = sample();
    TextRange range;
    // Unit 7 is the "i" of "big ", and the range reported is its whole run, 6 to 9, rather than
    // the part from 7 onwards.
    QCOMPARE(text.attributesAt(7, &range).fontFamily, QStringLiteral("Sans"));
    QCOMPARE(range, (TextRange { 6, 4 }));
    QCOMPARE(text.attributesAt(14, &range).fontFamily, QStringLiteral("Serif"));
    QCOMPARE(range, (TextRange { 10, 5 }));

    // Italic is the same everywhere, so its longest range spans all runs.
    const bool italic = text.attributeAt(
        3, [](const TextAttributes& a) { return a.italic; }, &range);
    QVERIFY(!italic);
    QCOMPARE(range, (TextRange { 0, 15 }));
}

void AttributedTextTest::enumerationClipsToTheRange()
{
    const AttributedText text = sample();
    QStringList seen;
    // The range covers units 4 to 11, so the first run is cut to its last two units, the middle
    // one is whole and the last keeps its first two.
    text.enumerateRuns({ 4, 8 }, [&](TextRange range, const TextAttributes& attributes) {
        seen << QStringLiteral("%1@%2+%3").arg(*attributes.fontFamily).arg(range.location).arg(range.length);
    });
    QCOMPARE(seen, QStringList({ "Serif@4+2", "Sans@6+4", "Serif@10+2" }));

    seen.clear();
    // Enumerating one attribute joins neighbouring runs where that attribute is equal. No run sets
    // a weight, so the three runs give a single call over all 15 units, and the 0 stands for the
    // unset value.
    text.enumerateAttribute(
        { 0, 15 }, [](const TextAttributes& a) { return a.fontWeight; },
        [&](std::optional<int> weight, TextRange range) {
            seen << QStringLiteral("%1@%2+%3").arg(weight.value_or(0)).arg(range.location).arg(range.length);
        });
    QCOMPARE(seen, QStringList({ "0@0+15" }));
}

void AttributedTextTest::replace_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("string");
    QTest::addColumn<QString>("runs");
    QTest::newRow("inside one run") << 6 << 3 << "huge"
                                    << "Hello huge world"
                                    << "Serif:6|Sans:5|Serif:5";
    // Units 4 to 7 are "o bi". The new text follows unit 4, which is Serif, giving 4 + 2 = 6, and
    // Sans keeps the two units of "g ".
    QTest::newRow("across runs takes the first character's attributes") << 4 << 4 << "XY"
                                                                        << "HellXYg world"
                                                                        << "Serif:6|Sans:2|Serif:5";
    QTest::newRow("a whole run removed merges its neighbours") << 6 << 4 << ""
                                                               << "Hello world"
                                                               << "Serif:11";
    // Position 10 lies between Sans and Serif. The inserted text joins the run on its left, so
    // Sans grows from 4 to 6.
    QTest::newRow("insertion takes the character before") << 10 << 0 << "--"
                                                          << "Hello big --world"
                                                          << "Serif:6|Sans:6|Serif:5";
    // Nothing stands before position 0, so the insertion takes the attributes of the character
    // after it.
    QTest::newRow("insertion at the start") << 0 << 0 << ">"
                                            << ">Hello big world"
                                            << "Serif:7|Sans:4|Serif:5";
    // The letter lies outside the basic plane and takes two units, so the Serif run becomes 6 - 1
    // + 2 = 7.
    QTest::newRow("one unit by a surrogate pair") << 0 << 1 << "𝔥"
                                                  << "𝔥ello big world"
                                                  << "Serif:7|Sans:4|Serif:5";
}

void AttributedTextTest::replace()
{
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(QString, replacement);
    QFETCH(QString, string);
    QFETCH(QString, runs);
    AttributedTextBuilder builder(sample());
    builder.replace({ location, length }, replacement);
    QCOMPARE(builder.string(), string);
    QCOMPARE(shape(builder.text()), runs);
}

void AttributedTextTest::modifyAttributesSplitsAndMerges()
{
    AttributedTextBuilder builder(sample());
    // Changing one unit inside the Sans run splits it into 2 + 1 + 1, which with the two Serif
    // runs makes five.
    builder.modifyAttributes({ 8, 1 }, [](TextAttributes& a) { a.pageBreak = true; });
    const AttributedText marked = builder.text();
    QCOMPARE(marked.runs().size(), 5);
    QVERIFY(marked.attributesAt(8).pageBreak);
    QVERIFY(!marked.attributesAt(7).pageBreak && !marked.attributesAt(9).pageBreak);
    QCOMPARE(marked.attributesAt(8).fontFamily, QStringLiteral("Sans"));

    // With the page break cleared and one family everywhere, the five runs become equal and must
    // merge into one.
    builder.modifyAttributes({ 0, 15 }, [](TextAttributes& a) {
        a.pageBreak = false;
        a.fontFamily = QStringLiteral("Mono");
    });
    QCOMPARE(shape(builder.text()), QStringLiteral("Mono:15"));
    QCOMPARE(sample().attributesAt(8).pageBreak, false); // the source stays untouched
}

void AttributedTextTest::substringKeepsAttributes()
{
    const AttributedText part = sample().substring({ 4, 8 });
    QCOMPARE(part.string(), QStringLiteral("o big wo"));
    QCOMPARE(shape(part), QStringLiteral("Serif:2|Sans:4|Serif:2"));
    // A range that starts past the end, 20 against a length of 15, gives an empty text rather than
    // an error.
    QVERIFY(sample().substring({ 20, 4 }).isEmpty());
}

QTEST_GUILESS_MAIN(AttributedTextTest)
#include "tst_attributedtext.moc"
