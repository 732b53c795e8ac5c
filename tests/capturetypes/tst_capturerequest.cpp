/*
 * Checks how capture sources convert to and from JSON, when two capture requests are equal, and
 * the texts and codes of capture errors. QTest runs the private slots as tests, except that one
 * ending in _data supplies the rows for the slot it is named after, so its column names must match
 * the QFETCH names there exactly. The tests share no state.
 */
#include "base/AppError.h"
#include "capturetypes/CaptureError.h"
#include "capturetypes/TextCaptureRequest.h"

#include <QTest>

using namespace lectoria;
using Source = TextCaptureRequest::Source;

class CaptureRequestTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sourceCoding_data();
    void sourceCoding();
    void requestsDifferingOnlyInDateDiffer();
    void errorTexts_data();
    void errorTexts();
};

void CaptureRequestTest::sourceCoding_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<int>("expected"); // -1: refused
    QTest::newRow("clipboard") << QJsonValue("clipboard") << int(Source::clipboard);
    QTest::newRow("manualPaste") << QJsonValue("manualPaste") << int(Source::manualPaste);
    QTest::newRow("selectedText") << QJsonValue("selectedText") << int(Source::selectedText);
    QTest::newRow("droppedFile") << QJsonValue("droppedFile") << int(Source::droppedFile);
    QTest::newRow("empty") << QJsonValue("") << -1;
    QTest::newRow("other case") << QJsonValue("ManualPaste") << -1;
    QTest::newRow("number") << QJsonValue(1) << -1;
    QTest::newRow("null") << QJsonValue() << -1;
}

void CaptureRequestTest::sourceCoding()
{
    QFETCH(QJsonValue, json);
    QFETCH(int, expected);
    if (expected < 0) {
        // Refusal means an exception, not a default source: the empty string, a name in another
        // case, a number and JSON null all end here.
        QVERIFY_THROWS_EXCEPTION(DecodingError, TextCaptureRequest::sourceFromJson(json));
        return;
    }
    const Source source = TextCaptureRequest::sourceFromJson(json);
    QCOMPARE(int(source), expected);
    QCOMPARE(TextCaptureRequest::sourceToJson(source), json);
    // The order of the list must follow the enum values, as the value itself is the expected
    // index.
    QCOMPARE(TextCaptureRequest::allSources().indexOf(source), expected);
}

void CaptureRequestTest::requestsDifferingOnlyInDateDiffer()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TextCaptureRequest a { Source::droppedFile, QStringLiteral("Notes"), QUrl::fromLocalFile("/tmp/Notes.txt"),
        QStringLiteral("text"), now, std::nullopt };
    TextCaptureRequest b = a;
    QCOMPARE(a, b);
    // A single millisecond must count, so equality cannot round the date to seconds.
    b.createdAt = now.addMSecs(1);
    QVERIFY(a != b);
}

void CaptureRequestTest::errorTexts_data()
{
    QTest::addColumn<int>("errorCase");
    QTest::addColumn<QString>("text");
    QTest::newRow("emptyText") << 0 << "There is no readable text to open.";
    QTest::newRow("clipboardUnavailable") << 1 << "The clipboard does not contain text.";
    QTest::newRow("accessibilityPermissionRequired")
        << 2 << "Accessibility permission is required to read selected text.";
    QTest::newRow("selectedTextUnavailable") << 3 << "No selected text was available in the active app.";
}

void CaptureRequestTest::errorTexts()
{
    QFETCH(int, errorCase);
    QFETCH(QString, text);
    const CaptureError error(static_cast<CaptureError::Case>(errorCase));
    QCOMPARE(error.localizedDescription(), text);
    // A missing user-facing text becomes an empty string here and fails, since no row expects one.
    QCOMPARE(error.userFacingDescription().value_or(QString()), text);
    QCOMPARE(error.domain(), QStringLiteral("LectoriaMac.CaptureError"));
    // The code is the enum value itself, so reordering the cases would fail these rows.
    QCOMPARE(error.code(), errorCase);
}

QTEST_GUILESS_MAIN(CaptureRequestTest)
#include "tst_capturerequest.moc"
