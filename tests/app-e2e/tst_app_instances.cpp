#include "LectoriaSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace lectoria::test;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat status { };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A plain file where a folder would go, so that no folder can be made there.
bool block(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Lectoria started where the desktop gives no runtime folder, and where no folder private to the user
// can be had for the lock at all; Lectoria ending when its library cannot be saved; and a later start
// against a running one that never answers.
class InstancesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void laterStartReachesTheFirstWithoutRuntimeFolder();
    void runsOnItsOwnWithoutAnyPrivateFolder();
    void saysSoWhenTheLibraryCannotBeSavedAtQuit();
    void laterStartGivesUpOnARunningOneThatNeverAnswers();
};

void InstancesTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

// The lock and the socket go to a folder of the user's own in the cache home, and a later start is
// handed over there as usual.
void InstancesTest::laterStartReachesTheFirstWithoutRuntimeFolder()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    session.home().setVariable(QStringLiteral("XDG_RUNTIME_DIR"), std::nullopt);
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    const QString folder = session.home().cacheHome() + QStringLiteral("/LectoriaMac/Instance");
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/lectoria.socket")));
    QCOMPARE(modeOf(folder), mode_t(0700));

    QCOMPARE(session.app().startAgain({}), 0);
    QVERIFY(session.app().isRunning());
    QVERIFY(session.app().terminate());
}

// Nowhere private for the lock: each start runs on its own, says so, and ends cleanly.
void InstancesTest::runsOnItsOwnWithoutAnyPrivateFolder()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    AppHome& home = session.home();
    home.setVariable(QStringLiteral("XDG_RUNTIME_DIR"), std::nullopt);
    QVERIFY(block(home.cacheHome() + QStringLiteral("/LectoriaMac/Instance")));
    QVERIFY(block(home.dataHome() + QStringLiteral("/LectoriaMac/Instance")));

    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    AppUnderTest second(LectoriaSession::program(), home);
    QVERIFY(second.start());
    QVERIFY(session.app().isRunning());
    QVERIFY(second.isRunning());

    QVERIFY(second.terminate());
    QVERIFY(session.app().terminate());
    for (const QByteArray& output : { session.app().output(), second.output() })
        QVERIFY2(output.contains("runs on its own"), output.constData());
}

// The final save fails: the process says the library was not saved and ends with a failure.
void InstancesTest::saysSoWhenTheLibraryCannotBeSavedAtQuit()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    // The library has been read; its index cannot be replaced now.
    QFile::remove(session.home().libraryIndex());
    QVERIFY(QDir().mkpath(session.home().libraryIndex()));

    QVERIFY(!session.app().terminate());
    QCOMPARE(session.app().exitCode(), 1);
    const QByteArray output = session.app().output();
    QVERIFY2(output.contains("Lectoria could not save your library."), output.constData());
}

// A running Lectoria whose event loop is stuck takes the connection and never answers: a later start
// does not wait for ever, says why, and ends with a failure.
void InstancesTest::laterStartGivesUpOnARunningOneThatNeverAnswers()
{
    AppHome home;
    QVERIFY(home.isValid());
    // This process stands for the running one: it holds the lock and listens, and reads nothing.
    QLockFile lock(home.runtimeDir() + QStringLiteral("/lectoria.lock"));
    QVERIFY(lock.tryLock(0));
    QLocalServer stuck;
    QVERIFY(stuck.listen(home.runtimeDir() + QStringLiteral("/lectoria.socket")));
    QList<QLocalSocket*> taken;
    connect(&stuck, &QLocalServer::newConnection, this, [&] {
        while (QLocalSocket* socket = stuck.nextPendingConnection())
            taken.append(socket);
    });

    QProcess later;
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.setProcessEnvironment(home.environment());
    QElapsedTimer clock;
    clock.start();
    later.start(LectoriaSession::program(), {});
    QVERIFY(later.waitForStarted(appWaitMs));
    QVERIFY(waitUntil([&] { return later.state() == QProcess::NotRunning; }));
    const QByteArray output = later.readAll();
    QVERIFY2(!taken.isEmpty(), output.constData());
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 1);
    QVERIFY2(output.contains("Lectoria is already running but did not answer within 5 seconds."), output.constData());
    // The deadline, not the test's own limit, ended it.
    QVERIFY2(clock.elapsed() < appWaitMs / 2, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(InstancesTest)
#include "tst_app_instances.moc"
