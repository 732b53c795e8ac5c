#include "TempHome.h"

#include "platform/sandbox/SandboxLauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace lectoria;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs a shell command; its exit status, -1 when it did not run to its end.
int runShell(const QString& command, const SandboxLauncher* sandbox)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList arguments { QStringLiteral("-c"), command };
    if (sandbox) {
        if (!sandbox->start(process, QStringLiteral("/bin/sh"), arguments))
            return -1;
    } else {
        process.start(QStringLiteral("/bin/sh"), arguments);
    }
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace

class SandboxLauncherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void showsOnlyTheFoldersItIsGiven_data();
    void showsOnlyTheFoldersItIsGiven();
    void reachesNoNetwork();
    void equalLaunchersShareTheirFolders();

private:
    test::TempHome m_home;
    QTemporaryDir m_folder;
    QTemporaryFile m_hostTemporaryFile { QStringLiteral("/tmp/lectoria-sandbox-XXXXXX") };
};

void SandboxLauncherTest::initTestCase()
{
    QVERIFY2(!SandboxLauncher::bubblewrapProgram().isEmpty(), "bubblewrap (bwrap) is installed");
    QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("shown"))));
    QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("readable"))));
    writeFile(m_folder.filePath(QStringLiteral("readable/in.txt")), "inside\n");
    writeFile(m_folder.filePath(QStringLiteral("private.txt")), "not for the sandbox\n");
    writeFile(m_home.path() + QStringLiteral("/notes.txt"), "the user's\n");
    QVERIFY(m_hostTemporaryFile.open());
    qputenv("LECTORIA_SANDBOX_MARKER", "set outside");
}

void SandboxLauncherTest::showsOnlyTheFoldersItIsGiven_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("outside");
    QTest::addColumn<int>("inside");
    // %1 is the test's folder on the host, %2 the user's home, %3 a file in the host's /tmp; /s is the
    // shown folder inside, /r the read-only one.
    QTest::newRow("a read-only folder reads") << "grep -q inside %1/readable/in.txt" << 0 << 0;
    QTest::newRow("the shown folder takes a file") << "echo new > /s/made.txt" << 2 << 0;
    QTest::newRow("a read-only folder takes none") << "echo new > /r/made.txt" << 2 << 2;
    QTest::newRow("a folder not given is not there") << "test -e %1/private.txt" << 0 << 1;
    QTest::newRow("the user's home is not there") << "test -e %2/notes.txt" << 0 << 1;
    QTest::newRow("the system's programs run") << "test -x /usr/bin/env && /usr/bin/env true" << 0 << 0;
    QTest::newRow("the system is read-only") << "touch /usr/lectoria-sandbox-test" << 2 << 1;
    QTest::newRow("the environment is not passed on") << "test -n \"$LECTORIA_SANDBOX_MARKER\"" << 0 << 1;
    QTest::newRow("the temporary folder is private") << "test -e %3" << 0 << 1;
}

void SandboxLauncherTest::showsOnlyTheFoldersItIsGiven()
{
    QFETCH(QString, command);
    QFETCH(int, outside);
    QFETCH(int, inside);
    // The read-only folder inside is the same as the host's, so the first row reads it at the host path.
    SandboxLauncher sandbox;
    sandbox
        .addFolder(m_folder.filePath(QStringLiteral("shown")), QStringLiteral("/s"), SandboxLauncher::Access::readWrite)
        .addFolder(
            m_folder.filePath(QStringLiteral("readable")), QStringLiteral("/r"), SandboxLauncher::Access::readOnly)
        .addFolder(m_folder.filePath(QStringLiteral("readable")), m_folder.filePath(QStringLiteral("readable")),
            SandboxLauncher::Access::readOnly);
    const QString line = QString(command)
                             .replace(QStringLiteral("%1"), m_folder.path())
                             .replace(QStringLiteral("%2"), m_home.path())
                             .replace(QStringLiteral("%3"), m_hostTemporaryFile.fileName());
    // The same command outside shows that the row can tell the difference (2: not run outside).
    if (outside != 2)
        QCOMPARE(runShell(line, nullptr), outside);
    QCOMPARE(runShell(line, &sandbox), inside);
}

void SandboxLauncherTest::reachesNoNetwork()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QString connect = QStringLiteral("perl -MIO::Socket::INET -e 'exit(IO::Socket::INET->new(PeerAddr => "
                                           "\"127.0.0.1:%1\", Timeout => 5) ? 0 : 1)'")
                                .arg(listener.serverPort());
    QCOMPARE(runShell(connect, nullptr), 0);
    QVERIFY(listener.waitForNewConnection(10'000));
    delete listener.nextPendingConnection();

    const SandboxLauncher sandbox;
    QCOMPARE(runShell(connect, &sandbox), 1);
    QVERIFY(!listener.hasPendingConnections());
    // Not even a network device besides a loopback of its own.
    QCOMPARE(runShell(QStringLiteral("tail -n +3 /proc/net/dev | grep -v '^ *lo:' | grep -q ."), &sandbox), 1);
}

void SandboxLauncherTest::equalLaunchersShareTheirFolders()
{
    // What one sandboxed program leaves in a shown folder (here /tmp) the next one started the same way sees
    // at the same path: a long-lived program and its later clients can meet there.
    QTemporaryDir shared;
    SandboxLauncher sandbox;
    sandbox.addFolder(shared.path(), QStringLiteral("/tmp"), SandboxLauncher::Access::readWrite);
    QCOMPARE(runShell(QStringLiteral("echo first > /tmp/handover"), &sandbox), 0);
    QCOMPARE(runShell(QStringLiteral("grep -q first /tmp/handover"), &sandbox), 0);
    QVERIFY(QFile::exists(shared.filePath(QStringLiteral("handover"))));
}

QTEST_GUILESS_MAIN(SandboxLauncherTest)
#include "tst_sandboxlauncher.moc"
