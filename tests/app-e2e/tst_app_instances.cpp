#include "LectoriaSession.h"

#include <QDir>
#include <QFile>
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
// can be had for the lock at all; and Lectoria ending when its library cannot be saved.
class InstancesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void laterStartReachesTheFirstWithoutRuntimeFolder();
    void runsOnItsOwnWithoutAnyPrivateFolder();
    void saysSoWhenTheLibraryCannotBeSavedAtQuit();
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

QTEST_MAIN(InstancesTest)
#include "tst_app_instances.moc"
