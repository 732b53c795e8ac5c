/*
 * Runs a separate child program that crashes or hangs on request, then checks what Diagnostics has
 * stored about it. Each test makes a TempHome, calls runChild with a mode, and creates its own
 * Diagnostics after the child has ended, so that object plays the part of the app's next start. A
 * crash leaves a pending file that storePendingReports has to turn into a report, while a hang
 * that ended has to be stored already. The child is given one secret in its arguments and one in
 * its environment, and verifyNothingPrivate searches the finished report for both.
 */
#include "app/Diagnostics.h"

#include "TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace lectoria;

namespace {

// Both values contain the word SECRET, as does the environment value set in runChild, so one
// search in verifyNothingPrivate covers all of them.
const QString secretArgument = QStringLiteral("lectoria://auth/desktop?code=SECRET-ARGV-CODE&state=SECRET-STATE");

// The sanitizers' own handlers of deadly signals would take the crash from ours, and the alternate
// stack they give every thread would hide a thread without ours: the child runs with both off.
QString withoutDeadlySignalHandling(const QString& options)
{
    // The additions go last because the sanitizers let a later setting of the same option win over
    // an earlier one. An empty input gives a string that starts with a colon, which they read as a
    // mere separator. Without detect_leaks=0 a leak found at exit could change the exit code that
    // the hang test compares with 0.
    return options
        + QStringLiteral(":handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0"
                         ":allow_user_segv_handler=1:use_sigaltstack=0:detect_leaks=0");
}

struct ChildRun {
    // Also CrashExit when the child did not start or did not finish in time, so the crash test
    // goes on to count the pending files.
    QProcess::ExitStatus exitStatus;
    // Has a meaning only after NormalExit; runChild gives -1 for a child that did not run to its
    // end.
    int exitCode;
    QByteArray errorOutput;
};

ChildRun runChild(const QString& mode)
{
    // The child gets a changed copy, so the secret and the sanitizer options do not reach this
    // process's own environment. Variables set here earlier are passed on with it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", withoutDeadlySignalHandling(environment.value("ASAN_OPTIONS")));
    environment.insert("UBSAN_OPTIONS", withoutDeadlySignalHandling(environment.value("UBSAN_OPTIONS")));
    environment.insert("LECTORIA_TEST_SECRET", "SECRET-ENVIRONMENT-VALUE");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(CRASH_CHILD_PATH), { mode, secretArgument });
    // The limit is 60 seconds. On a timeout the QProcess destructor kills the child as the
    // function returns, so a stuck child does not outlive its row.
    if (!child.waitForStarted() || !child.waitForFinished(60000))
        return { QProcess::CrashExit, -1, "child did not run to its end" };
    return { child.exitStatus(), child.exitCode(), child.readAllStandardError() };
}

QStringList storedReports(Diagnostics& diagnostics)
{
    return diagnostics.reportFileURLs();
}

// A file that cannot be opened, or text that is not a JSON object, gives an empty object. The
// callers then fail at their check of diagnosticType; text stays untouched if the file did not
// open.
QJsonObject readReport(const QString& path, QByteArray* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    *text = file.readAll();
    return QJsonDocument::fromJson(*text).object();
}

// What a report must never hold: the command line, the environment, the home folder, our folders.
void verifyNothingPrivate(const QByteArray& text, const test::TempHome& home)
{
    // A failed QVERIFY leaves only this helper, but the running test is marked as failed all the
    // same.
    QVERIFY(!text.contains("SECRET"));
    QVERIFY(!text.contains(home.path().toUtf8()));
    QVERIFY(!text.contains(QFileInfo(QStringLiteral(CRASH_CHILD_PATH)).absolutePath().toUtf8()));
    // An empty QByteArray counts as contained in any text, so the check below would fail without
    // the test for an empty value.
    const QByteArray realHome = qgetenv("LECTORIA_REAL_HOME");
    QVERIFY(realHome.isEmpty() || !text.contains(realHome));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data first, to fill the rows of the slot it is named after.
class CrashReportingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests, while homePath still names the real home and no TempHome exists.
    // verifyNothingPrivate reads the value back later.
    void initTestCase() { qputenv("LECTORIA_REAL_HOME", QDir::homePath().toUtf8()); }
    void crashIsStoredAtTheNextStart_data();
    void crashIsStoredAtTheNextStart();
    void hangIsStoredWhenItEnds_data();
    void hangIsStoredWhenItEnds();
};

void CrashReportingTest::crashIsStoredAtTheNextStart_data()
{
    // The signal column holds the name the report must give. The row without one selects the check
    // for an uncaught exception instead.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("signal");
    QTest::newRow("segmentation fault") << "segv"
                                        << "SIGSEGV";
    QTest::newRow("trap instruction") << "trap"
                                      << "SIGILL";
    QTest::newRow("abort") << "abort"
                           << "SIGABRT";
    QTest::newRow("uncaught exception") << "terminate" << QString();
    // A handler cannot run on a stack that is used up; it needs an alternate signal stack, which
    // on Linux belongs to a single thread. That is why each way of starting a thread has a row of
    // its own.
    QTest::newRow("stack overflow on a worker thread") << "worker-overflow"
                                                       << "SIGSEGV";
    QTest::newRow("stack overflow on a thread of its own") << "own-thread-overflow"
                                                           << "SIGSEGV";
    QTest::newRow("stack overflow on a thread with an event loop") << "event-loop-thread-overflow"
                                                                   << "SIGSEGV";
    QTest::newRow("stack overflow on a one-thread queue") << "queue-overflow"
                                                          << "SIGSEGV";
    QTest::newRow("stack overflow on the keychain queue") << "keychain-queue-overflow"
                                                          << "SIGSEGV";
}

void CrashReportingTest::crashIsStoredAtTheNextStart()
{
    QFETCH(QString, mode);
    QFETCH(QString, signal);
    test::TempHome home;
    const ChildRun run = runChild(mode);
    QVERIFY2(run.exitStatus == QProcess::CrashExit, run.errorOutput.constData());

    // The next start: the pending report becomes one stored report, and the pending file goes.
    Diagnostics diagnostics;
    const QString pending = diagnostics.pendingReportsFolder();
    // The crash itself must leave just the pending file. A missing folder would list as empty and
    // fail here too.
    QCOMPARE(QDir(pending).entryList(QDir::Files).size(), 1);
    diagnostics.storePendingReports(pending);
    // Storing goes on in the background, so listing the reports before this wait could find none.
    diagnostics.waitForIdle();
    const QStringList reports = storedReports(diagnostics);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(QDir(pending).entryList(QDir::Files), QStringList());

    QByteArray text;
    const QJsonObject report = readReport(reports.first(), &text);
    QCOMPARE(report.value("diagnosticType").toString(), QStringLiteral("crash"));
    // An uncaught exception ends in an abort by default, yet the report has to give the reason and
    // leave out the signal, so that it can be told from the plain abort row.
    if (signal.isEmpty()) {
        QCOMPARE(report.value("terminationReason").toString(), QStringLiteral("uncaught exception"));
        QVERIFY(!report.contains("signal"));
    } else {
        QCOMPARE(report.value("signal").toString(), signal);
    }
    QVERIFY(QDateTime::fromString(report.value("timeStamp").toString(), Qt::ISODate).isValid());
    QCOMPARE(report.value("appVersion").toString(), appVersionString().value_or("Unknown"));
    const QJsonArray stack = report.value("callStack").toArray();
    QVERIFY2(stack.size() >= 3, text.constData());
    // The frames name the crashing program by its file name alone.
    const QString childName = QFileInfo(QStringLiteral(CRASH_CHILD_PATH)).fileName();
    // The opening bracket marks the end of the file name: a frame like /home/a/lectoria(+0x1)[0x2]
    // has to be stored as lectoria(+0x1)[0x2]. One such frame is enough, as others may belong to
    // libraries.
    QVERIFY2(std::any_of(stack.begin(), stack.end(),
                 [&](const QJsonValue& frame) { return frame.toString().startsWith(childName + u'('); }),
        text.constData());
    verifyNothingPrivate(text, home);

    // Storing again finds nothing new.
    diagnostics.storePendingReports(pending);
    diagnostics.waitForIdle();
    QCOMPARE(storedReports(diagnostics).size(), 1);
}

void CrashReportingTest::hangIsStoredWhenItEnds_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("as the event loop starts") << "hang";
    // The watchdog sleeps while the GUI thread waits for events; the timer's event wakes both.
    QTest::newRow("after idling") << "hang-after-idle";
}

void CrashReportingTest::hangIsStoredWhenItEnds()
{
    QFETCH(QString, mode);
    test::TempHome home;
    const ChildRun run = runChild(mode);
    // A hang that ends is no crash: the child has to go on afterwards and quit with 0.
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);

    Diagnostics diagnostics;
    const QStringList reports = storedReports(diagnostics);
    // There is no call of storePendingReports here. The report has to be there when the child is
    // gone, and the check below wants no pending file left over.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(QDir(diagnostics.pendingReportsFolder()).entryList(QDir::Files), QStringList());
    QByteArray text;
    const QJsonObject report = readReport(reports.first(), &text);
    QCOMPARE(report.value("diagnosticType").toString(), QStringLiteral("hang"));
    QCOMPARE(report.value("hangEnded").toBool(), true);
    // The GUI thread was blocked for 3 s or until the watchdog, which looks after 2 s, noticed.
    const double duration = report.value("hangDuration").toDouble();
    QVERIFY2(duration >= 2.0 && duration < 30.0, qPrintable(QString::number(duration)));
    // The stack is the GUI thread's, taken while it was blocked.
    const QJsonArray stack = report.value("callStack").toArray();
    QVERIFY2(!stack.isEmpty(), text.constData());
    verifyNothingPrivate(text, home);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The include after it
// brings in the moc output, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(CrashReportingTest)
#include "tst_crashreporting.moc"
