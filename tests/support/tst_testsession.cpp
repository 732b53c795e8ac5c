// The session the tests run in (scripts/test-session.sh) keeps them apart from the machine's desktop:
// a home of its own that the session bus sees too, a bus that starts none of the machine's services
// (a desktop portal or dconf started there would answer the tests in place of their fakes), and a
// sound server of its own whose null sink hears what is played, whichever server the machine has.
#include "SoundServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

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

// Which sound server the session's script runs on this machine; empty where none is installed.
QString soundServerKind()
{
    QProcess script;
    script.start(QStringLiteral("bash"),
        { qEnvironmentVariable("LECTORIA_SOURCE_DIR") + QStringLiteral("/scripts/sound-server.sh"),
            QStringLiteral("kind") });
    if (!script.waitForFinished(10'000) || script.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(script.readAllStandardOutput()).trimmed();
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

    void soundServerCarriesAStreamToTheNullSink_data()
    {
        QTest::addColumn<QStringList>("deviceArguments");
        QTest::addColumn<bool>("keepSinkVariable");
        // What the application does: its streams name no device, PULSE_SINK does.
        QTest::newRow("sink named by PULSE_SINK") << QStringList() << true;
        // A program that drops the variable still plays nowhere else.
        QTest::newRow("server's default sink") << QStringList() << false;
        QTest::newRow("sink named by the stream") << QStringList { QStringLiteral("--device=lectoria_null") } << false;
    }

    void soundServerCarriesAStreamToTheNullSink()
    {
        QFETCH(QStringList, deviceArguments);
        QFETCH(bool, keepSinkVariable);
        const QString kind = soundServerKind();
        if (kind.isEmpty())
            QSKIP("neither sound server is installed");
        QVERIFY2(qEnvironmentVariable("PULSE_SINK") == QLatin1String("lectoria_null"),
            qPrintable(QStringLiteral("the session started no %1 with its null sink").arg(kind)));

        // Half a second of 440 Hz at the sink's rate.
        constexpr int rate = lectoria::test::MonitorRecording::sampleRate;
        constexpr int frames = rate / 2;
        QByteArray tone(frames * 2, Qt::Uninitialized);
        for (int i = 0; i < frames; ++i)
            qToLittleEndian<qint16>(
                static_cast<qint16>(16000 * std::sin(2 * std::numbers::pi * 440.0 * i / rate)), tone.data() + 2 * i);

        lectoria::test::MonitorRecording recording;
        recording.start();
        if (QTest::currentTestFailed())
            return;
        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!keepSinkVariable)
            environment.remove(QStringLiteral("PULSE_SINK"));
        player.setProcessEnvironment(environment);
        player.start(QStringLiteral("pacat"),
            QStringList { QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1") }
                + deviceArguments);
        QVERIFY(player.waitForStarted());
        player.write(tone);
        player.closeWriteChannel();
        QVERIFY(player.waitForFinished(10'000));
        QCOMPARE(player.exitCode(), 0);
        QTest::qWait(300);
        const std::vector<double> samples = recording.stop();

        const lectoria::test::SoundExtent extent = lectoria::test::SoundExtent::of(samples);
        QVERIFY2(extent.first >= 0, qPrintable(kind + QStringLiteral(": the null sink heard nothing")));
        const qint64 heard = extent.last - extent.first + 1;
        QVERIFY2(std::abs(heard - frames) < rate / 50, qPrintable(QString::number(heard)));
        QVERIFY2(extent.longestQuietRun < rate / 100, qPrintable(QString::number(extent.longestQuietRun)));
        // At its pitch: played and recorded at the same rate.
        qint64 crossings = 0;
        for (qint64 i = extent.first + 1; i <= extent.last; ++i)
            crossings += (samples[static_cast<size_t>(i - 1)] < 0) != (samples[static_cast<size_t>(i)] < 0);
        const double frequency = crossings / 2.0 / (static_cast<double>(heard) / rate);
        QVERIFY2(std::abs(frequency - 440) < 5, qPrintable(QString::number(frequency)));
    }
};

QTEST_GUILESS_MAIN(TestSessionTest)
#include "tst_testsession.moc"
