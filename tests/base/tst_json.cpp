/*
 * Checks the JSON helpers from both ends: typed reads that throw DecodingError on a wrong type,
 * and writers whose bytes must parse back to the same values. Reading goes through
 * json::parseObject and then a typed getter; writing goes through compactBytes, prettySortedBytes
 * or a JsonWriter filled step by step. Where Qt's own parser is used as a second reader, it shows
 * that the output does not depend on the helpers' own parsing.
 */
#include "base/AppError.h"
#include "base/Json.h"
#include "base/JsonWriter.h"

#include <QJsonDocument>
#include <QTest>

using namespace lectoria;

class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typedReads_data();
    void typedReads();
    void optionalValues();
    void malformed();
    void byteOrderMarksSurvive_data();
    void byteOrderMarksSurvive();
    void writerReadsBack();
};

void JsonTest::typedReads_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("int") << QByteArray("42") << "int" << true;
    // 2^53 + 1, the first whole number a double cannot hold: a read that went through double would
    // give 9007199254740992.
    QTest::newRow("big int") << QByteArray("9007199254740993") << "int" << true;
    // An int is judged by its value, not its spelling: 3.0 is whole and accepted, 2.5 is refused
    // instead of being cut to 2.
    QTest::newRow("int with zero fraction") << QByteArray("3.0") << "int" << true;
    QTest::newRow("fraction is not int") << QByteArray("2.5") << "int" << false;
    QTest::newRow("string is not int") << QByteArray("\"4\"") << "int" << false;
    QTest::newRow("double") << QByteArray("0.25") << "double" << true;
    QTest::newRow("bool is not double") << QByteArray("true") << "double" << false;
    QTest::newRow("string") << QByteArray("\"x\"") << "string" << true;
    QTest::newRow("null is not string") << QByteArray("null") << "string" << false;
    QTest::newRow("bool") << QByteArray("false") << "bool" << true;
    QTest::newRow("number is not bool") << QByteArray("0") << "bool" << false;
}

void JsonTest::typedReads()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    // The row's bytes are pasted in unquoted, so 42 becomes {"k": 42} and a string row has to
    // bring its own quotes.
    const QJsonObject object = json::parseObject("{\"k\": " + value + "}");
    const QString key = QStringLiteral("k");
    // The values read are dropped, since here it only matters whether the call throws. A kind that
    // is none of the three named ones goes to requireBool.
    auto read = [&]() {
        if (kind == u"int")
            json::requireInt64(object, key);
        else if (kind == u"double")
            json::requireDouble(object, key);
        else if (kind == u"string")
            json::requireString(object, key);
        else
            json::requireBool(object, key);
    };
    if (accepted)
        read();
    else
        QVERIFY_THROWS_EXCEPTION(DecodingError, read());
    // Acceptance alone would not show a lost last digit, so this one row also compares the value.
    if (kind == u"int" && value == "9007199254740993")
        QCOMPARE(json::requireInt64(object, key), 9007199254740993LL);
}

void JsonTest::optionalValues()
{
    const QJsonObject object = json::parseObject(R"({"a": null, "b": "x", "c": 1})");
    // Null and a missing key both count as no value. A present value of the wrong type, such as
    // the 1 under "c", is still an error and not an empty optional.
    QCOMPARE(json::optionalString(object, QStringLiteral("a")), std::nullopt);
    QCOMPARE(json::optionalString(object, QStringLiteral("missing")), std::nullopt);
    QCOMPARE(json::optionalString(object, QStringLiteral("b")), std::optional<QString>(QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(DecodingError, json::optionalString(object, QStringLiteral("c")));
    QVERIFY_THROWS_EXCEPTION(DecodingError, json::requireString(object, QStringLiteral("missing")));
}

void JsonTest::malformed()
{
    QVERIFY_THROWS_EXCEPTION(DecodingError, json::parseObject("{\"a\": "));
    // Well-formed JSON is refused too when its outermost value is of the other kind: an array for
    // parseObject, an object for parseArray.
    QVERIFY_THROWS_EXCEPTION(DecodingError, json::parseObject("[1, 2]"));
    QVERIFY_THROWS_EXCEPTION(DecodingError, json::parseArray("{}"));
    QCOMPARE(json::prettySortedBytes(QJsonObject { { "b", 1 }, { "a", 2 } }).indexOf("\"a\"")
            < json::prettySortedBytes(QJsonObject { { "b", 1 }, { "a", 2 } }).indexOf("\"b\""),
        true);
}

void JsonTest::byteOrderMarksSurvive_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // the value of "t"
    // The three UTF-8 bytes of U+FEFF, put into the documents raw, as a file on disk would hold
    // them.
    const QByteArray mark("\xEF\xBB\xBF");
    QTest::newRow("opening a value") << "{\"t\":\"" + mark + "Title\"}" << QStringLiteral("\uFEFFTitle");
    QTest::newRow("a value of the mark alone") << "{\"t\":\"" + mark + "\"}" << QStringLiteral("\uFEFF");
    // The quote before the mark is escaped and so belongs to the value; the string was opened one
    // quote earlier.
    QTest::newRow("after an escaped quote") << "{\"t\":\"\\\"" + mark + "x\"}" << QStringLiteral("\"\uFEFFx");
    QTest::newRow("inside a value") << "{\"t\":\"a" + mark + "b\"}" << QStringLiteral("a\uFEFFb");
    QTest::newRow("escaped") << QByteArray(R"({"t":"\ufeffTitle"})") << QStringLiteral("\uFEFFTitle");
    // The value holds two marks in a row, so dropping just one would show, and the key starts with
    // one as well.
    QTest::newRow("in a key and a value")
        << "{\"" + mark + "k\":\"" + mark + "\",\"t\":\"" + mark + mark + "\"}" << QStringLiteral("\uFEFF\uFEFF");
    // A mark ahead of the opening brace belongs to no value: it has to be skipped, not kept or
    // refused.
    QTest::newRow("before the document") << mark + "{\"t\":\"plain\"}" << QStringLiteral("plain");
}

// Qt reads a raw U+FEFF that opens a string as a byte order mark and drops it.
void JsonTest::byteOrderMarksSurvive()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    const QJsonObject object = json::parseObject(file);
    QCOMPARE(json::requireString(object, QStringLiteral("t")), expected);
    if (QTest::currentDataTag() == QByteArrayView("in a key and a value"))
        QCOMPARE(json::requireString(object, QStringLiteral("\uFEFFk")), QStringLiteral("\uFEFF"));

    // Written by either writer, read back by Qt itself: the same object.
    for (const QByteArray& written : { json::compactBytes(object), json::prettySortedBytes(object) }) {
        // The mark has to leave as an escape. Written raw at the start of a string, it would be
        // lost in the fromJson call below.
        QVERIFY(!written.contains("\xEF\xBB\xBF"));
        QCOMPARE(QJsonDocument::fromJson(written).object(), object);
        QCOMPARE(json::parseObject(written), object);
    }
}

void JsonTest::writerReadsBack()
{
    // Every character class the escaping treats apart, a lone surrogate, and numbers at the edges.
    const QString text = QStringLiteral("quote \" slash \\ / tab\t line\n nul") + QChar(0) + QChar(0x1F)
        + QStringLiteral(" é € ") + QString::fromUtf8("\U0001F600") + QChar(0xD800) + QStringLiteral("end");
    // The calls follow the shape of the document: inside an object a key comes before its value,
    // each begin has its end, and take() comes last.
    JsonWriter writer;
    writer.beginObject();
    writer.key(u"text");
    writer.string(text);
    writer.key(u"numbers");
    writer.beginArray();
    writer.integer(-9007199254740993);
    writer.number(3.142857142857143);
    writer.number(0.1);
    // JSON has no spelling for infinity, yet the document must stay parseable.
    writer.number(qInf());
    writer.endArray();
    writer.key(u"copied");
    const QByteArray nested = R"({"a":[1,2.5,null,true,{"b":"c"}],"d":{}})";
    // An object parsed by Qt gives its keys back in sorted order. These are sorted already, "a"
    // before "d", so the copy can be compared with the source text byte for byte.
    writer.value(json::parseObject(nested));
    writer.key(u"empty");
    writer.beginArray();
    writer.endArray();
    writer.key(u"mark");
    writer.string(QStringLiteral("\uFEFFTitle"));
    writer.endObject();
    const QByteArray bytes = writer.take();
    // Compact, keys in the order given.
    const QByteArray start = R"({"text":"quote \" slash \\ / tab\t line\n nul\u0000\u001f)";
    const QByteArray end = R"("copied":{"a":[1,2.5,null,true,{"b":"c"}],"d":{}},"empty":[],"mark":"\ufeffTitle"})";
    // Only the two ends are compared as bytes. The numbers and the characters from é to the lone
    // surrogate are checked by value below, so their exact spelling is left open.
    QVERIFY(bytes.startsWith(start));
    QVERIFY(bytes.endsWith(end));

    const QJsonObject read = json::parseObject(bytes);
    QString expected = text;
    // A lone surrogate has no UTF-8 form and comes back as U+FFFD. The emoji is stored as D83D
    // DE00, so this replacement touches nothing but the stray D800.
    expected.replace(QChar(0xD800), QChar(0xFFFD));
    QCOMPARE(read.value("text").toString(), expected);
    const QJsonArray numbers = read.value("numbers").toArray();
    QCOMPARE(json::toInt64(numbers[0], u"n"), Q_INT64_C(-9007199254740993));
    QCOMPARE(numbers[1].toDouble(), 3.142857142857143);
    QCOMPARE(numbers[2].toDouble(), 0.1);
    QCOMPARE(numbers[3].toDouble(), 0.0);
    QCOMPARE(read.value("copied").toObject(), json::parseObject(nested));
    QCOMPARE(read.value("empty").toArray(), QJsonArray());
    QCOMPARE(QJsonDocument::fromJson(bytes).object().value("mark").toString(), QStringLiteral("\uFEFFTitle"));
}

QTEST_GUILESS_MAIN(JsonTest)
#include "tst_json.moc"
