// The session the tests run in (scripts/test-session.sh) keeps them apart from the machine's desktop:
// a home of its own that the session bus sees too, and a bus that starts none of the machine's services
// (a desktop portal or dconf started there would answer the tests in place of their fakes).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

QMap<QString, QString> environmentOf(uint pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    QMap<QString, QString> environment;
    if (!file.open(QIODevice::ReadOnly))
        return environment;
    for (const QByteArray& entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            environment.insert(
                QString::fromLocal8Bit(entry.left(equals)), QString::fromLocal8Bit(entry.mid(equals + 1)));
    }
    return environment;
}

// The names the machine's own service files let a session bus start.
QStringList machineServices()
{
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList names;
    for (const QString& dataDir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        const QDir services(dataDir + QStringLiteral("/dbus-1/services"));
        for (const QString& file : services.entryList({ QStringLiteral("*.service") }, QDir::Files)) {
            QSettings entry(services.filePath(file), QSettings::IniFormat);
            const QString name = entry.value(QStringLiteral("D-BUS Service/Name")).toString();
            if (!name.isEmpty())
                names.append(name);
        }
    }
    return names;
}

} // namespace

class TestSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("LECTORIA_IN_TEST_SESSION").isEmpty())
            QSKIP("not run inside the test session (scripts/test-session.sh)");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void homeIsTheSessionsOwnForTheBusToo()
    {
        const passwd* user = getpwuid(getuid());
        QVERIFY(user);
        const QString home = qEnvironmentVariable("HOME");
        QVERIFY(!home.isEmpty());
        QVERIFY2(
            QDir(home).canonicalPath() != QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath(), qPrintable(home));

        // The bus daemon passes its environment to every service it starts.
        const QDBusReply<uint> busPid
            = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.DBus"));
        QVERIFY2(busPid.isValid(), qPrintable(busPid.error().message()));
        const QMap<QString, QString> bus = environmentOf(busPid.value());
        QVERIFY(!bus.isEmpty());
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            QCOMPARE(bus.value(QString::fromLatin1(name)), qEnvironmentVariable(name));
    }

    void busStartsNoneOfTheMachinesServices()
    {
        const QDBusReply<QStringList> activatable
            = QDBusConnection::sessionBus().interface()->call(QStringLiteral("ListActivatableNames"));
        QVERIFY2(activatable.isValid(), qPrintable(activatable.error().message()));
        for (const QString& name : activatable.value()) {
            QVERIFY2(!name.startsWith(QLatin1String("org.freedesktop.portal.")), qPrintable(name));
            QVERIFY2(!name.startsWith(QLatin1String("org.freedesktop.impl.portal.")), qPrintable(name));
        }
        const QStringList machine = machineServices();
        for (const QString& name : machine)
            QVERIFY2(!activatable.value().contains(name), qPrintable(name));
    }

    // The compositor's screen-cast streams go to a media server of the session's own, under a name no
    // other media or sound server of the user or the session uses.
    void compositorHasAMediaServerOfItsOwn()
    {
        if (!qEnvironmentVariable("LECTORIA_WAYLAND_UNAVAILABLE").isEmpty())
            QSKIP("the session has no compositor");
        if (const QString reason = qEnvironmentVariable("LECTORIA_SCREENCAST_UNAVAILABLE"); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        const QDBusReply<uint> compositor
            = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.gnome.Mutter.ScreenCast"));
        QVERIFY2(compositor.isValid(), qPrintable(compositor.error().message()));
        const QString remote = environmentOf(compositor.value()).value(QStringLiteral("PIPEWIRE_REMOTE"));
        QVERIFY(!remote.isEmpty());
        QVERIFY2(remote != QLatin1String("pipewire-0"), qPrintable(remote));
        const QFileInfo socket(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + remote);
        QVERIFY2(socket.exists(), qPrintable(socket.filePath()));
        // The session's other programs keep the default name.
        QVERIFY(qEnvironmentVariable("PIPEWIRE_REMOTE").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionTest)
#include "tst_testsession.moc"
