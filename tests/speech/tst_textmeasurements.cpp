/*
 * Checks how text is split into words, how syllables are counted and how both lead to an estimated
 * duration. Small tables pin the rules for single words and separators, and a large-text test then
 * requires that repeating a unit multiplies its results. The last tests cover the JSON form,
 * equality and hashing of the finished measurements.
 */
#include "speech/TextMeasurements.h"

#include "base/AppError.h"
#include "base/Json.h"

#include <QTest>

using namespace lectoria;

class TextMeasurementsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void measures_data();
    void measures();
    void bookLengthTextMeasuresAsItsParts_data();
    void bookLengthTextMeasuresAsItsParts();
    void syllables_data();
    void syllables();
    void separators();
    void json_data();
    void json();
    void equalityAndHash();
};

// Length counts UTF-16 units. The syllables column is not a field of the result: measures()
// divides it by 3.5 to get the expected duration.
void TextMeasurementsTest::measures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("words");
    QTest::addColumn<qint64>("syllables");

    QTest::newRow("empty") << QString() << 0LL << 0LL << 0LL;
    QTest::newRow("whitespace only") << QStringLiteral("  \n\t ") << 5LL << 0LL << 0LL;
    // "Hello" has two vowel groups and "world" one, so the duration is 3 / 3.5, about 0.857.
    QTest::newRow("hello world") << QStringLiteral("Hello world") << 11LL << 2LL << 3LL;
    // One character stored as a surrogate pair, hence length 2. A word without vowels still counts
    // as one syllable.
    QTest::newRow("emoji outside the BMP") << QString::fromUtf8("\U0001F600") << 2LL << 1LL << 1LL;
    QTest::newRow("CJK run is one word") << QString::fromUtf8("今日は良い天気ですね。散歩に行きましょう") << 20LL << 1LL
                                         << 1LL;
    QTest::newRow("no-break space separates") << QString::fromUtf8("one\u00A0two") << 7LL << 2LL << 2LL;
    // The zero-width space does not split words. As one word the text has the vowels o, e and o,
    // three syllables. Split, each half would have one, since the final e of "one" is silent.
    QTest::newRow("zero-width space joins") << QString::fromUtf8("one\u200Btwo") << 7LL << 1LL << 3LL;
    QTest::newRow("CR LF and other separators")
        << QString::fromUtf8("a\r\nb\u2028c\u3000d\u0085e") << 10LL << 5LL << 5LL;
}

void TextMeasurementsTest::measures()
{
    QFETCH(QString, text);
    QFETCH(qint64, length);
    QFETCH(qint64, words);
    QFETCH(qint64, syllables);
    const TextMeasurements m(text);
    QCOMPARE(m.length, length);
    QCOMPARE(m.wordCount, words);
    QCOMPARE(m.estimatedDuration, static_cast<double>(syllables) / 3.5);
    // The free function must agree with the constructor, as both give the same estimate for a
    // text.
    QCOMPARE(estimateSpeechDuration(text), m.estimatedDuration);
}

// A text past a megabyte is measured in pieces: the same words and syllables as the short text it
// repeats, whichever characters lie where it is cut.
void TextMeasurementsTest::bookLengthTextMeasuresAsItsParts_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("repeats");

    // The units have different lengths and mix line ends, marks and wide characters, so cuts can
    // fall in awkward places. This one is 43 units long and gives 1,290,000 in all.
    QTest::newRow("ASCII prose with CR LF") << QStringLiteral("The lighthouse keeper climbed the stairs.\r\n") << 30'000;
    QTest::newRow("accents, wide and no-break spaces")
        << QString::fromUtf8("cafe\u0301 na\u00EFve\u3000\u4ECA\u65E5\u00A0r\u00E9sum\u00E9 e\u0301e\u0301 \n") << 60'000;
    QTest::newRow("a space that a mark extends") << QString::fromUtf8("a \u0301b c \u0301 d ") << 120'000;
    QTest::newRow("one word") << QStringLiteral("x") << 1'200'000;
}

void TextMeasurementsTest::bookLengthTextMeasuresAsItsParts()
{
    QFETCH(QString, unit);
    QFETCH(int, repeats);
    const QString text = unit.repeated(repeats);
    // Keeps the test meaningful: a shorter unit or fewer repeats could let the text be measured in
    // one go.
    QVERIFY(text.size() > 1'000'000);
    const TextMeasurements one(unit);
    const std::vector<QStringView> unitWords = splitOnWhitespace(unit);
    qint64 syllables = 0;
    for (QStringView word : unitWords)
        syllables += countSyllables(word);
    // One word across the units when nothing separates them.
    const bool joined = !unit.back().isSpace();
    const TextMeasurements all(text);
    QCOMPARE(all.length, text.size());
    // The units that end in whitespace keep their words apart, so the count multiplies. The run of
    // "x" is a single word however long it is.
    QCOMPARE(all.wordCount, joined ? 1 : one.wordCount * repeats);
    // Left out for the joined text because syllables do not add up there: a lone "x" counts as
    // one, and 1,200,000 of them in one word still count as one.
    if (!joined)
        QCOMPARE(all.estimatedDuration, static_cast<double>(syllables * repeats) / 3.5);
    QCOMPARE(all.estimatedDuration, estimateSpeechDuration(text));
}

void TextMeasurementsTest::syllables_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("syllables");

    // These words end at one for different reasons. "made" has two vowel groups and loses the
    // silent final e, "the" would drop to zero but is held at one, "queue" is a single group, and
    // "rhythm" counts its y. The comma in "Made," does not hide the final e.
    for (const char* word : { "the", "be", "me", "are", "made", "queue", "rhythm", "yes", "I'm", "123", "Made," })
        QTest::newRow(word) << QString::fromUtf8(word) << 1LL;
    QTest::newRow("em dash") << QString::fromUtf8("\u2014") << 1LL;
    QTest::newRow("Reading") << QStringLiteral("Reading") << 2LL;
    // The hyphen is dropped before vowels are grouped: "cooperate" has oo, e, a and e, and the
    // silent last e leaves three.
    QTest::newRow("co-operate") << QStringLiteral("co-operate") << 3LL;
    QTest::newRow("café precomposed") << QString::fromUtf8("caf\u00E9") << 1LL;
    QTest::newRow("café decomposed") << QString::fromUtf8("cafe\u0301") << 1LL;
    // An accented É is not counted as a vowel, which leaves only the A. The word ends in S, so no
    // silent e is involved.
    QTest::newRow("upper-case accented") << QString::fromUtf8("CAF\u00C9S") << 1LL;
    QTest::newRow("Greek is not Latin") << QString::fromUtf8("λόγος") << 1LL;
    QTest::newRow("final e after non-letters") << QStringLiteral("stone!!") << 1LL;
    // The a and the final e make two groups, and the silent e takes one away.
    QTest::newRow("combining mark without composition is a consonant") << QString::fromUtf8("ax\u0327e") << 1LL;
}

void TextMeasurementsTest::syllables()
{
    QFETCH(QString, word);
    QFETCH(qint64, syllables);
    QCOMPARE(countSyllables(word), syllables);
}

void TextMeasurementsTest::separators()
{
    const QString text = QString::fromUtf8("  leading\t\ttabs and\u00A0nbsp, trailing \n");
    // The views point into the text, so it must outlive them.
    const std::vector<QStringView> words = splitOnWhitespace(text);
    QStringList got;
    for (QStringView w : words)
        got << w.toString();
    // The parentheses keep the commas of the list from being read as separate macro arguments.
    // Outer whitespace and the double tab produce no empty words, and the comma stays with its
    // word.
    QCOMPARE(got, (QStringList { "leading", "tabs", "and", "nbsp,", "trailing" }));
    // A combining mark after a space makes one character whose first scalar is the space.
    QCOMPARE(splitOnWhitespace(QString::fromUtf8("a \u0301b")).size(), size_t(2));
}

void TextMeasurementsTest::json_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    // The numbers are those of "Hello world", 11 units, two words and 3 / 3.5, because json()
    // compares the decoded value with a fresh measurement of that text.
    QTest::newRow("complete") << QByteArray(
        R"({"length": 11, "wordCount": 2, "estimatedDuration": 0.8571428571428571})")
                              << true;
    QTest::newRow("extra key ignored") << QByteArray(
        R"({"length": 11, "wordCount": 2, "estimatedDuration": 0.8571428571428571, "x": 1})")
                                       << true;
    QTest::newRow("missing wordCount") << QByteArray(R"({"length": 11, "estimatedDuration": 0.8571428571428571})")
                                       << false;
    QTest::newRow("string length") << QByteArray(R"({"length": "11", "wordCount": 2, "estimatedDuration": 1})")
                                   << false;
    QTest::newRow("fractional count") << QByteArray(R"({"length": 11, "wordCount": 2.5, "estimatedDuration": 1})")
                                      << false;
}

void TextMeasurementsTest::json()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    // The local variable json does not hide the namespace here, since a name before :: is looked
    // up only among namespaces and types.
    const QJsonObject object = json::parseObject(json);
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(DecodingError, TextMeasurements::fromJson(object));
        return;
    }
    const TextMeasurements decoded = TextMeasurements::fromJson(object);
    QCOMPARE(decoded, TextMeasurements(QStringLiteral("Hello world")));
    const QJsonObject encoded = decoded.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical order. The extra key of the
    // second row must not reappear.
    QCOMPARE(encoded.keys(), (QStringList { "estimatedDuration", "length", "wordCount" }));
    QCOMPARE(TextMeasurements::fromJson(encoded), decoded);
}

void TextMeasurementsTest::equalityAndHash()
{
    const TextMeasurements a(3, 1, 0.0);
    // Differs from the first value only in the sign of zero. The two are equal, so their hashes
    // must match too.
    const TextMeasurements b(3, 1, -0.0);
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(a != TextMeasurements(3, 2, 0.0));
}

QTEST_GUILESS_MAIN(TextMeasurementsTest)
#include "tst_textmeasurements.moc"
