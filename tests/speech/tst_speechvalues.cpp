/*
 * Checks the value types of the speech code without any network: the texts, codes and equality of
 * SpeechServiceError, and the JSON form of WordTiming. Error texts come from a static table that
 * the test rows address by index. Timings are decoded from hand-written JSON, good and bad, and
 * then sent through encoding and decoding to see that nothing is lost.
 */
#include "base/AppError.h"
#include "speech/SpeechServiceError.h"
#include "speech/WordTiming.h"

#include <QTest>

using namespace lectoria;

class SpeechValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void errorTexts_data();
    void errorTexts();
    void errorEquality();
    void wordTimingJson_data();
    void wordTimingJson();
    void wordTimingListRoundTrip();
};

namespace {

// QTest columns need default-constructible types; rows index into this table instead.
const std::vector<std::pair<SpeechServiceError, QString>>& errorTable()
{
    // Built on the first call and kept until the program ends, so references into it stay valid. A
    // busy error without a message falls back to a fixed sentence, whereas a server error with an
    // empty message keeps the empty text.
    static const std::vector<std::pair<SpeechServiceError, QString>> table {
        { SpeechServiceError::rateLimited(2.5, QStringLiteral("Slow down")), QStringLiteral("Slow down") },
        { SpeechServiceError::rateLimited(std::nullopt, QString()),
            QStringLiteral("Lectoria is busy. Please try again in a moment.") },
        { SpeechServiceError::server(503, QStringLiteral("Maintenance")), QStringLiteral("Maintenance") },
        { SpeechServiceError::server(500, QString()), QString() },
        { SpeechServiceError::signInRequired(), QStringLiteral("Sign in to Lectoria to listen.") },
        { SpeechServiceError::invalidResponse(),
            QStringLiteral("Lectoria received an invalid audio response. Please try again.") },
        { SpeechServiceError::missingWordTimings(),
            QStringLiteral("Lectoria received audio without word timings. Please try again.") },
    };
    return table;
}

} // namespace

void SpeechValuesTest::errorTexts_data()
{
    QTest::addColumn<int>("row");
    // The names follow the order of errorTable(), and the loop runs to the table's size, so a new
    // table row needs a name at the same position.
    const char* names[] = { "busy with message", "busy without message", "server message", "server empty message",
        "sign in", "invalid response", "missing timings" };
    for (int row = 0; row < int(errorTable().size()); ++row)
        QTest::newRow(names[row]) << row;
}

void SpeechValuesTest::errorTexts()
{
    QFETCH(int, row);
    // Binds to the table entry itself, without copying the error.
    const auto& [error, text] = errorTable()[size_t(row)];
    QCOMPARE(error.errorDescription(), text);
    // The optional is filled even when the text is empty, as for the server error without a
    // message.
    QCOMPARE(error.userFacingDescription(), std::optional<QString>(text));
    QCOMPARE(error.domain(), SpeechServiceError::domainName);
    // The code is the enumerator's number, so reordering the enum would change the codes.
    QCOMPARE(error.code(), static_cast<int>(error.errorCase()));
}

void SpeechValuesTest::errorEquality()
{
    QCOMPARE(SpeechServiceError::rateLimited(std::nullopt, QString()),
        SpeechServiceError::rateLimited(std::nullopt, QString()));
    // A missing delay is not equal to a given one, even when the messages match.
    QVERIFY(
        !(SpeechServiceError::rateLimited(1.0, QString()) == SpeechServiceError::rateLimited(std::nullopt, QString())));
    // Same message, different status: the status must take part in the comparison.
    QVERIFY(!(SpeechServiceError::server(500, QStringLiteral("HTTP 500"))
        == SpeechServiceError::server(502, QStringLiteral("HTTP 500"))));
    QVERIFY(!(SpeechServiceError::signInRequired() == SpeechServiceError::invalidResponse()));
}

// A range is written as [start, end]. Rows marked invalid carry an empty WordTiming only to fill
// the column, as wordTimingJson() returns before comparing it.
void SpeechValuesTest::wordTimingJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<WordTiming>("expected");
    QTest::newRow("plain") << QByteArray(R"({"time":0.25,"range":[3,7]})") << true << WordTiming { 0.25, { 3, 7 } };
    // The order of keys does not matter, a third number in the range is ignored, a whole number
    // serves as a time, and the empty range 0-0 is allowed.
    QTest::newRow("keys reversed, extra bound")
        << QByteArray(R"({"range":[0,0,9],"time":1})") << true << WordTiming { 1, { 0, 0 } };
    QTest::newRow("end before start") << QByteArray(R"({"time":0,"range":[5,4]})") << false << WordTiming {};
    QTest::newRow("one bound") << QByteArray(R"({"time":0,"range":[5]})") << false << WordTiming {};
    QTest::newRow("no time") << QByteArray(R"({"range":[1,2]})") << false << WordTiming {};
    // A bound of 1.5 is rejected, not rounded.
    QTest::newRow("fractional bound") << QByteArray(R"({"time":0,"range":[1.5,2]})") << false << WordTiming {};
    QTest::newRow("string time") << QByteArray(R"({"time":"1","range":[1,2]})") << false << WordTiming {};
}

void SpeechValuesTest::wordTimingJson()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(WordTiming, expected);
    // The decoder takes a list, so the single object is wrapped in brackets first.
    const QByteArray list = '[' + json + ']';
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(DecodingError, WordTiming::decodeList(list));
        return;
    }
    QCOMPARE(WordTiming::decodeList(list), std::vector<WordTiming> { expected });
}

void SpeechValuesTest::wordTimingListRoundTrip()
{
    // One third has no finite decimal form, so it comes back equal only if enough digits are
    // written. The last entry checks that an empty range away from 0 survives.
    const std::vector<WordTiming> timings { { 0.1, { 0, 4 } }, { 1.0 / 3.0, { 5, 9 } }, { 12.75, { 10, 10 } } };
    const QByteArray encoded = WordTiming::encodeList(timings);
    // The list is written in compact form, on one line and without spaces.
    QVERIFY(!encoded.contains('\n'));
    QVERIFY(!encoded.contains(' '));
    QCOMPARE(WordTiming::decodeList(encoded), timings);
    QCOMPARE(WordTiming::encodeList({}), QByteArray("[]"));
    QVERIFY_THROWS_EXCEPTION(DecodingError, WordTiming::decodeList("{}"));
    // 0.0 and -0.0 compare equal as numbers, so they must hash alike, or equal timings could land
    // in different places of a hash table.
    QCOMPARE(qHash(WordTiming { 0.0, { 1, 2 } }), qHash(WordTiming { -0.0, { 1, 2 } }));
}

QTEST_GUILESS_MAIN(SpeechValuesTest)
#include "tst_speechvalues.moc"
