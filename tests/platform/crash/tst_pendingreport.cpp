/*
 * Checks that a crash or hang report survives being written as text and read back, and that its
 * JSON payload carries the right fields. Two builders supply a filled-in crash and a hang; the
 * tests encode and parse them, feed parse() hand-written text that is cut short or foreign, and
 * compare payload() key by key. The frames carry a home folder on purpose, so the payload tests
 * also show whether folder names are stripped. Each test builds its own report, so nothing is
 * shared and the order of tests does not matter.
 */
#include "platform/crash/PendingReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>

using namespace lectoria::crash;

namespace {

// The first frame has a symbol and a space before its address, the second has neither.
// crashPayload() expects these exact values, so a change here needs the same change there.
PendingReport crashReport()
{
    PendingReport report;
    report.kind = PendingReport::Kind::crash;
    report.pid = 4242;
    report.appVersion = QStringLiteral("0.1.0 (7)");
    report.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm), kernel 6.1.0");
    report.time = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    report.signal = SIGSEGV;
    report.signalCode = 1;
    report.faultAddress = 0x10;
    report.frames = QStringList { "/home/alice/bin/lectoria(_ZN8lectoria5crashEv+0x12) [0x5566aa]",
        "/lib/x86_64-linux-gnu/libc.so.6(+0x3c050)[0x7f00]" };
    return report;
}

// The signal fields stay unset, which lets hangPayload() check that a hang writes no signal key.
PendingReport hangReport()
{
    PendingReport report;
    report.kind = PendingReport::Kind::hang;
    report.pid = 99;
    report.appVersion = QStringLiteral("0.1.0");
    report.time = QDateTime(QDate(2025, 3, 14), QTime(9, 30, 0), Qt::UTC);
    report.hangDurationMilliseconds = 3250;
    // A parsed report without this key has ended set to true, so only false proves that the value
    // is written and read back.
    report.ended = false;
    report.frames = QStringList { "/home/alice/bin/lectoria(+0x99)[0x1]" };
    return report;
}

} // namespace

// Qt Test runs each private slot as a test, but a slot ending in _data fills the table for its
// namesake, which then runs once per row.
class PendingReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void cutShortReportKeepsWhatItHas();
    void notAReport();
    void valuesStayOnTheirLine();
    void crashPayload();
    void hangPayload();
    void sanitizedFrame_data();
    void sanitizedFrame();
};

void PendingReportTest::roundTrip_data()
{
    QTest::addColumn<PendingReport>("report");
    QTest::newRow("crash") << crashReport();
    QTest::newRow("hang") << hangReport();
    // A terminate has no signal, so the three optionals are emptied: absent values must come back
    // absent.
    PendingReport terminated = crashReport();
    terminated.signal.reset();
    terminated.signalCode.reset();
    terminated.faultAddress.reset();
    terminated.terminated = true;
    QTest::newRow("terminate") << terminated;
}

void PendingReportTest::roundTrip()
{
    QFETCH(PendingReport, report);
    // parse() returns an optional, so the expected report is wrapped to match and a failed parse
    // shows up as an empty one.
    QCOMPARE(PendingReport::parse(report.encoded()), std::optional(report));
}

void PendingReportTest::cutShortReportKeepsWhatItHas()
{
    // The process died while the handler wrote: what is there is kept, unknown keys are skipped.
    const QByteArray text = "lectoria-pending-report 1\nkind=crash\npid=12\nfutureKey=1\nsignal=6\nframes:\n"
                            "/usr/bin/lectoria(+0x1)[0x2]\n/usr/bin/lectoria(+0x3)[0x";
    const std::optional<PendingReport> report = PendingReport::parse(text);
    QVERIFY(report);
    QCOMPARE(report->pid, 12);
    // The text holds the plain number 6, which is SIGABRT on Linux.
    QCOMPARE(report->signal, std::optional(SIGABRT));
    // The second line breaks off inside its address, without bracket or newline, and still counts
    // as a frame.
    QCOMPARE(report->frames.size(), 2);
    QVERIFY(report->ended);

    // Cut even earlier: there is no frames line and no newline after the pid, yet both keys are
    // usable.
    const std::optional<PendingReport> noFrames = PendingReport::parse("lectoria-pending-report 1\nkind=hang\npid=1");
    QVERIFY(noFrames);
    QCOMPARE(noFrames->kind, PendingReport::Kind::hang);
    QVERIFY(noFrames->frames.isEmpty());
}

void PendingReportTest::notAReport()
{
    // Without the header line nothing is accepted, not even known keys in the right form.
    QCOMPARE(PendingReport::parse(QByteArray()), std::nullopt);
    QCOMPARE(PendingReport::parse("kind=crash\nframes:\n"), std::nullopt);
    QCOMPARE(PendingReport::parse("{\"diagnosticType\": \"crash\"}"), std::nullopt);
}

void PendingReportTest::valuesStayOnTheirLine()
{
    PendingReport report = hangReport();
    // The format has one key per line, so a raw newline here would add a second kind line and
    // could turn the hang into a crash. encoded() must replace it with a space.
    report.appVersion = QStringLiteral("1.0\nkind=crash");
    const std::optional<PendingReport> parsed = PendingReport::parse(report.encoded());
    QVERIFY(parsed);
    QCOMPARE(parsed->kind, PendingReport::Kind::hang);
    QCOMPARE(parsed->appVersion, QStringLiteral("1.0 kind=crash"));
}

void PendingReportTest::crashPayload()
{
    // Invalid JSON gives an empty object here, so it fails at the first comparison.
    const QJsonObject payload = QJsonDocument::fromJson(crashReport().payload()).object();
    QCOMPARE(payload.value("diagnosticType").toString(), QStringLiteral("crash"));
    QCOMPARE(payload.value("timeStamp").toString(), QStringLiteral("2025-03-14T09:26:53Z"));
    QCOMPARE(payload.value("appVersion").toString(), QStringLiteral("0.1.0 (7)"));
    QCOMPARE(payload.value("signal").toString(), QStringLiteral("SIGSEGV"));
    QCOMPARE(payload.value("signalNumber").toInt(), SIGSEGV);
    QCOMPARE(payload.value("signalCode").toInt(), 1);
    QCOMPARE(payload.value("faultAddress").toString(), QStringLiteral("0x10"));
    // contains() is true even for a null value, so these keys must be left out altogether.
    QVERIFY(!payload.contains("hangDuration"));
    QVERIFY(!payload.contains("pid"));
    // The parentheses around the array keep the macro from splitting its arguments at the comma
    // between the braces.
    QCOMPARE(payload.value("callStack").toArray(),
        (QJsonArray { "lectoria(_ZN8lectoria5crashEv+0x12) [0x5566aa]", "libc.so.6(+0x3c050)[0x7f00]" }));
    // This searches the raw bytes, so a home folder in a field other than callStack fails too.
    QVERIFY(!crashReport().payload().contains("alice"));
}

void PendingReportTest::hangPayload()
{
    const QJsonObject payload = QJsonDocument::fromJson(hangReport().payload()).object();
    QCOMPARE(payload.value("diagnosticType").toString(), QStringLiteral("hang"));
    // Milliseconds become fractional seconds: 3250 / 1000 = 3.25, which a double holds exactly.
    QCOMPARE(payload.value("hangDuration").toDouble(), 3.25);
    // The default of true makes a missing key fail; a plain toBool() would return false for it and
    // pass.
    QCOMPARE(payload.value("hangEnded").toBool(true), false);
    QVERIFY(!payload.contains("signal"));
    QCOMPARE(payload.value("callStack").toArray(), QJsonArray { "lectoria(+0x99)[0x1]" });
}

void PendingReportTest::sanitizedFrame_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("expected");
    QTest::newRow("symbol, space before address") << "/home/alice/bin/lectoria(_ZN3fooEv+0x12) [0x5566]"
                                                  << "lectoria(_ZN3fooEv+0x12) [0x5566]";
    QTest::newRow("offset, no space") << "/usr/lib/libc.so.6(+0x3c050)[0x7f]"
                                      << "libc.so.6(+0x3c050)[0x7f]";
    QTest::newRow("module without parentheses") << "/home/alice/lectoria[0x1]"
                                                << "lectoria[0x1]";
    QTest::newRow("module, space, address") << "/home/alice/lectoria [0x1]"
                                            << "lectoria [0x1]";
    QTest::newRow("address alone") << "[0x7f00]"
                                   << "[0x7f00]";
    QTest::newRow("no folder") << "lectoria(+0x1)[0x2]"
                               << "lectoria(+0x1)[0x2]";
    // Cutting at the last slash before the first bracket would go wrong: that bracket is in
    // "al(ice)", which would leave "al(ice)/b[1]/lectoria...". The cut belongs at the slash just
    // before the module name.
    QTest::newRow("folder names with brackets") << "/home/al(ice)/b[1]/lectoria(_ZN3fooEv+0x1) [0x2]"
                                                << "lectoria(_ZN3fooEv+0x1) [0x2]";
    QTest::newRow("folder with brackets, no symbol") << "/home/al(ice)/lectoria[0x2]"
                                                     << "lectoria[0x2]";
    QTest::newRow("spaces around") << "  /opt/x/lectoria(+0x1)[0x2]\n"
                                   << "lectoria(+0x1)[0x2]";
}

void PendingReportTest::sanitizedFrame()
{
    QFETCH(QString, frame);
    QFETCH(QString, expected);
    QCOMPARE(PendingReport::sanitizedFrame(frame), expected);
}

QTEST_GUILESS_MAIN(PendingReportTest)
#include "tst_pendingreport.moc"
