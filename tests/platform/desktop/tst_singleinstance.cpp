#include "platform/desktop/SingleInstance.h"

#include "TempHome.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lectoria;

namespace {

constexpr uid_t otherUser = 65534;

QString peerPath()
{
    return QStringLiteral(SINGLE_INSTANCE_PEER_PATH);
}

// The peer as another user: only a privileged test can start one.
void runAsOtherUser(QProcess& process)
{
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(otherUser) != 0 || ::setuid(otherUser) != 0)
            ::_exit(99);
    });
}

// A folder both users can reach, as a careless runtime folder would be.
QString sharedFolder(QTemporaryDir& dir)
{
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    return dir.path();
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartHandsItsMessageToTheFirst();
    void lockOfADeadProcessIsTakenOver();
    void overlongMessageIsRefused();
    void defaultFolderIsTheRuntimeFolder();
    void withoutRuntimeFolderTheUsersOwnFolderServes();
    void connectionsBeyondTheCapAreDropped();
    void laterStartDroppedWhileThePlacesAreTakenTriesAgain();
    void peerOfAnotherUserIsRefused();
    void primaryOfAnotherUserIsNotTrusted();
};

void SingleInstanceTest::secondStartHandsItsMessageToTheFirst()
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("lectoria"), dir.path());
    QCOMPARE(first.start(), SingleInstance::Role::primary);
    QVERIFY(QFileInfo::exists(first.socketPath()));
    // Only the user may open the socket.
    QCOMPARE(
        QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());

    SingleInstance again(QStringLiteral("lectoria"), dir.path());
    QCOMPARE(again.start(), SingleInstance::Role::secondary);

    QSignalSpy received(&first, &SingleInstance::messageReceived);
    const QByteArray message = "open\nlectoria://auth/desktop?code=a+b&state=%20";
    QProcess peer;
    peer.start(peerPath(), { QStringLiteral("send"), dir.path(), QString::fromUtf8(message) });
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20'000);
    QCOMPARE(received.first().first().toByteArray(), message);
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 20'000);
    QCOMPARE(peer.exitCode(), 0);
}

void SingleInstanceTest::lockOfADeadProcessIsTakenOver()
{
    QTemporaryDir dir;
    QProcess crashed;
    crashed.start(peerPath(), { QStringLiteral("serve"), dir.path() });
    QVERIFY(crashed.waitForReadyRead(20'000));
    QCOMPARE(crashed.readLine(), QByteArray("listening\n"));
    crashed.kill();
    QTRY_COMPARE_WITH_TIMEOUT(crashed.state(), QProcess::NotRunning, 20'000);
    // Its lock file and socket are still there.
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("lectoria.lock"))));

    SingleInstance next(QStringLiteral("lectoria"), dir.path());
    QCOMPARE(next.start(), SingleInstance::Role::primary);
    QSignalSpy received(&next, &SingleInstance::messageReceived);
    QProcess peer;
    peer.start(peerPath(), { QStringLiteral("send"), dir.path(), QStringLiteral("reopen") });
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20'000);
    QCOMPARE(received.first().first().toByteArray(), QByteArray("reopen"));
}

void SingleInstanceTest::overlongMessageIsRefused()
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("lectoria"), dir.path());
    QCOMPARE(first.start(), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    QLocalSocket socket;
    QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
    socket.connectToServer(first.socketPath());
    QTRY_COMPARE(socket.state(), QLocalSocket::ConnectedState);
    socket.write(QByteArray(SingleInstance::maximumMessageSize + 100, 'x'));
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.size(), 1, 20'000);
    QCOMPARE(received.size(), 0);
    QCOMPARE(socket.readAll(), QByteArray());

    // The second start does not even try.
    SingleInstance again(QStringLiteral("lectoria"), dir.path());
    QCOMPARE(again.start(), SingleInstance::Role::secondary);
    QVERIFY(!again.send(QByteArray(SingleInstance::maximumMessageSize + 1, 'x')));
}

void SingleInstanceTest::defaultFolderIsTheRuntimeFolder()
{
    test::TempHome home;
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    {
        SingleInstance instance(QStringLiteral("lectoria-test"));
        QCOMPARE(QFileInfo(instance.socketPath()).path(), runtime.path());
    }
    // A runtime folder others can enter is not used.
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0755);
    {
        SingleInstance instance(QStringLiteral("lectoria-test"));
        QCOMPARE(QFileInfo(instance.socketPath()).path(), home.cacheHome() + QStringLiteral("/LectoriaMac/Instance"));
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

// Without a runtime folder: a folder of the user's own in the cache home, else in the data home,
// private to the user; never one in the shared temporary folder, which another user may have made.
void SingleInstanceTest::withoutRuntimeFolderTheUsersOwnFolderServes()
{
    test::TempHome home;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString cacheFolder = home.cacheHome() + QStringLiteral("/LectoriaMac/Instance");
    const QString dataFolder = home.dataHome() + QStringLiteral("/LectoriaMac/Instance");
    const auto modeOf = [](const QString& path) {
        struct stat status = {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
    };
    // Made by an older version with the usual permissions: narrowed.
    QVERIFY(QDir().mkpath(cacheFolder));
    ::chmod(QFile::encodeName(cacheFolder).constData(), 0755);
    {
        SingleInstance first(QStringLiteral("lectoria-test"));
        QCOMPARE(QFileInfo(first.socketPath()).path(), cacheFolder);
        QCOMPARE(modeOf(cacheFolder), mode_t(0700));
        QCOMPARE(first.start(), SingleInstance::Role::primary);
        SingleInstance second(QStringLiteral("lectoria-test"));
        QCOMPARE(second.start(), SingleInstance::Role::secondary);
        QSignalSpy received(&first, &SingleInstance::messageReceived);
        QProcess peer;
        peer.start(peerPath(), { QStringLiteral("raw"), first.socketPath(), QStringLiteral("reopen") });
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20'000);
    }
    // Where that is no folder of the user's own (here a link to a folder anyone may enter), the data home.
    QTemporaryDir shared;
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    QVERIFY(QDir(cacheFolder).removeRecursively());
    QVERIFY(QFile::link(shared.path(), cacheFolder));
    {
        SingleInstance instance(QStringLiteral("lectoria-test"));
        QCOMPARE(QFileInfo(instance.socketPath()).path(), dataFolder);
        QCOMPARE(modeOf(dataFolder), mode_t(0700));
        // The link's folder was left as it was.
        QCOMPARE(modeOf(shared.path()), mode_t(0777));
    }
    // With neither, the process runs on its own rather than anywhere shared.
    QVERIFY(QDir(dataFolder).removeRecursively());
    QFile blocker(dataFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString sharedFallback = QDir::tempPath() + QStringLiteral("/lectoria-test-%1").arg(::getuid());
    QDir(sharedFallback).removeRecursively();
    {
        SingleInstance instance(QStringLiteral("lectoria-test"));
        QCOMPARE(instance.socketPath(), QString());
        QCOMPARE(instance.start(), SingleInstance::Role::unavailable);
        QVERIFY(!QFileInfo::exists(sharedFallback));
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

// Connections that never say anything hold no more than a few places: one more is dropped at once,
// long before the ones it found have run out of time, and a later start gets through once a place is free.
void SingleInstanceTest::connectionsBeyondTheCapAreDropped()
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("lectoria"), dir.path());
    QCOMPARE(first.start(), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    std::vector<std::unique_ptr<QLocalSocket>> silent;
    int heldDropped = 0;
    for (int index = 0; index < SingleInstance::maximumConnections; ++index) {
        auto socket = std::make_unique<QLocalSocket>();
        connect(socket.get(), &QLocalSocket::disconnected, this, [&heldDropped] { ++heldDropped; });
        socket->connectToServer(first.socketPath());
        QVERIFY(socket->waitForConnected(5000));
        silent.push_back(std::move(socket));
    }
    // The server has taken them all.
    QTest::qWait(200);
    QLocalSocket extra;
    QSignalSpy extraDropped(&extra, &QLocalSocket::disconnected);
    extra.connectToServer(first.socketPath());
    QTRY_COMPARE_WITH_TIMEOUT(extraDropped.size(), 1, 20'000);
    QCOMPARE(heldDropped, 0);

    // The server learns of the freed place when it next runs its loop: a start may come too early.
    silent.front()->abort();
    silent.erase(silent.begin());
    bool delivered = false;
    for (int attempt = 0; attempt < 20 && !delivered; ++attempt) {
        QProcess peer;
        peer.start(peerPath(), { QStringLiteral("raw"), first.socketPath(), QStringLiteral("reopen") });
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 20'000);
        delivered = peer.exitCode() == 0;
    }
    QVERIFY(delivered);
    QCOMPARE(received.size(), 1);
}

// A later start whose connection the first drops, every place being taken, keeps trying until its
// deadline: it gets through once a place is free instead of giving up at the first drop.
void SingleInstanceTest::laterStartDroppedWhileThePlacesAreTakenTriesAgain()
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("lectoria"), dir.path());
    QCOMPARE(first.start(), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int index = 0; index < SingleInstance::maximumConnections; ++index) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(first.socketPath());
        QVERIFY(silent.back()->waitForConnected(5000));
    }
    QTest::qWait(200);
    QProcess peer;
    peer.start(peerPath(), { QStringLiteral("send"), dir.path(), QStringLiteral("reopen") });
    QVERIFY(peer.waitForStarted(20'000));
    // Long enough for the peer to be dropped many times over, well within its five seconds.
    QTest::qWait(1500);
    QCOMPARE(received.size(), 0);
    silent.front()->abort();
    silent.erase(silent.begin());
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 20'000);
    QCOMPARE(peer.exitCode(), 0);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toByteArray(), QByteArray("reopen"));
}

void SingleInstanceTest::peerOfAnotherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("Starting a process as another user needs root");
    QTemporaryDir dir;
    const QString folder = sharedFolder(dir);
    // Even with a socket file anyone may open, the peer's user is checked.
    SingleInstance first(QStringLiteral("lectoria"), folder, QLocalServer::WorldAccessOption);
    QCOMPARE(first.start(), SingleInstance::Role::primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    QProcess stranger;
    runAsOtherUser(stranger);
    stranger.start(peerPath(), { QStringLiteral("raw"), first.socketPath(), QStringLiteral("reopen") });
    QVERIFY(stranger.waitForStarted());
    // Served while the stranger waits for its receipt.
    QTRY_VERIFY_WITH_TIMEOUT(stranger.state() == QProcess::NotRunning, 20'000);
    QCOMPARE(stranger.exitCode(), 1);
    QCOMPARE(received.size(), 0);

    // The user's own later start still gets through.
    QProcess own;
    own.start(peerPath(), { QStringLiteral("raw"), first.socketPath(), QStringLiteral("reopen") });
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20'000);
    QTRY_COMPARE_WITH_TIMEOUT(own.state(), QProcess::NotRunning, 20'000);
    QCOMPARE(own.exitCode(), 0);
}

void SingleInstanceTest::primaryOfAnotherUserIsNotTrusted()
{
    if (::geteuid() != 0)
        QSKIP("Starting a process as another user needs root");
    QTemporaryDir dir;
    const QString folder = sharedFolder(dir);
    QProcess stranger;
    runAsOtherUser(stranger);
    stranger.start(peerPath(), { QStringLiteral("serve"), folder });
    QVERIFY(stranger.waitForReadyRead(20'000));
    QCOMPARE(stranger.readLine(), QByteArray("listening\n"));

    SingleInstance second(QStringLiteral("lectoria"), folder);
    QCOMPARE(second.start(), SingleInstance::Role::secondary);
    QVERIFY(!second.send("open\nlectoria://auth/desktop?code=secret&state=s", std::chrono::milliseconds(3000)));
    // Nothing reached the stranger.
    QVERIFY(!stranger.waitForReadyRead(500));
    QCOMPARE(stranger.readAll(), QByteArray());
    stranger.kill();
    stranger.waitForFinished();
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
