// Super+E under a window manager on its stock configuration, which binds the key to a file manager:
// the settings say another application holds it, and once the user frees it there Lectoria takes it
// by itself, without the switch being turned off and on.
#include "CaptureTargetProcess.h"
#include "LectoriaSession.h"
#include "ReadingWatch.h"
#include "StoredLibrary.h"
#include "TaskRunner.h"
#include "UserInput.h"

#include "platform/a11y/AccessibilityStatus.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Keyboard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString stockConfiguration = QStringLiteral("/etc/xdg/openbox/rc.xml");
const QRegularExpression superEBinding(
    QStringLiteral("<keybind key=\"W-e\">.*?</keybind>"), QRegularExpression::DotMatchesEverythingOption);

// A display of its own with openbox on a copy of its stock configuration.
class StockWindowManager {
public:
    ~StockWindowManager()
    {
        for (QProcess* process : { &m_windowManager, &m_server }) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Why it cannot run here; empty once it runs and holds Super+E.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            return QStringLiteral("Needs Xvfb and openbox (scripts/install-deps.sh).");
        QFile stock(stockConfiguration);
        if (!stock.open(QIODevice::ReadOnly))
            return QStringLiteral("openbox's stock configuration is not installed.");
        const QString configuration = QString::fromUtf8(stock.readAll());
        if (!configuration.contains(superEBinding))
            return QStringLiteral("openbox's stock configuration does not bind Super+E.");
        if (!m_folder.isValid() || !write(configuration))
            return QStringLiteral("No room for openbox's configuration.");

        // The server tells the number of the display it chose on its output.
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        if (!waitUntil([this] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 20000)
            || !m_server.canReadLine())
            return QStringLiteral("Xvfb did not start.");
        m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.start(QStringLiteral("openbox"),
            { QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), configurationPath() });
        if (!waitUntil([this] { return isSuperEHeld(); }, 20000))
            return QStringLiteral("openbox did not take Super+E on its display.");
        return {};
    }

    QString display() const { return m_display; }

    // What the user does: the binding taken out of the configuration, and openbox told to read it again.
    bool freeSuperE()
    {
        QFile file(configurationPath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QString configuration = QString::fromUtf8(file.readAll());
        file.close();
        if (!write(configuration.remove(superEBinding)))
            return false;
        QProcess reconfigure;
        reconfigure.setProcessEnvironment(m_windowManager.processEnvironment());
        reconfigure.start(QStringLiteral("openbox"), { QStringLiteral("--reconfigure") });
        return reconfigure.waitForFinished(20000) && reconfigure.exitCode() == 0;
    }

private:
    QString configurationPath() const { return m_folder.filePath(QStringLiteral("rc.xml")); }

    bool write(const QString& configuration)
    {
        QFile file(configurationPath());
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(configuration.toUtf8()) == configuration.toUtf8().size();
    }

    // Whether another client holds Super+E: a grab of it is refused. Only before Lectoria runs,
    // whose own tries the check would spoil.
    bool isSuperEHeld()
    {
        std::unique_ptr<X11Connection> connection = X11Connection::open(m_display.toLatin1());
        if (!connection)
            return false;
        X11Keyboard keyboard(*connection);
        const std::optional<unsigned> key = keyboard.keyCodeOfKeyName("AD03");
        const unsigned super = keyboard.modifierMaskOf(XK_Super_L);
        if (!key || super == 0)
            return false;
        X11Connection::ErrorTrap trap(*connection);
        XGrabKey(connection->display(), int(*key), super, connection->root(), False, GrabModeAsync, GrabModeAsync);
        if (trap.failed())
            return true;
        XUngrabKey(connection->display(), int(*key), super, connection->root());
        XSync(connection->display(), False);
        return false;
    }

    QTemporaryDir m_folder;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};

// Super+E over the target until Lectoria reads its selection: before Lectoria has the key, the E
// reaches the target, whose selection is then made again.
bool readWithSuperE(CaptureTargetProcess& target, const AppHome& home, int limitMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < limitMs) {
        if (!userinput::pressKeys(QStringLiteral("super+e")) || !target.settle())
            return false;
        if (waitUntil([&] { return !storedReadings(home).isEmpty(); }, 1000))
            return true;
        target.send("select");
    }
    return false;
}

} // namespace

class StockWindowManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void superEFreedInTheWindowManagerIsTaken();
    void cleanupTestCase();

private:
    StockWindowManager m_windowManager;
    QByteArray m_sessionDisplay;
    std::optional<bool> m_accessibilityWasOn;
};

void StockWindowManagerTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    if (const QString reason = m_windowManager.start(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    // Everything this test starts, the user's hands included, works on that display.
    m_sessionDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_windowManager.display().toLatin1());
    m_accessibilityWasOn = run(AccessibilityStatus::isEnabled());
    QVERIFY(run(AccessibilityStatus::setEnabled(true)));
}

void StockWindowManagerTest::cleanupTestCase()
{
    if (!m_sessionDisplay.isEmpty())
        qputenv("DISPLAY", m_sessionDisplay);
    if (m_accessibilityWasOn)
        run(AccessibilityStatus::setEnabled(*m_accessibilityWasOn));
}

void StockWindowManagerTest::superEFreedInTheWindowManagerIsTaken()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    AppUnderTest& app = session.app();

    // The settings tell that another application holds the key.
    QVERIFY(app.activate(byName(QStringLiteral("Settings"), QStringLiteral("push button"))));
    QVERIFY(app.waitFor(nameContaining(QStringLiteral("Another app is using Super+E"), QStringLiteral("label"))));

    // The user goes to another application, frees the key in the window manager's configuration,
    // and presses Super+E there: Lectoria has taken the key meanwhile.
    CaptureTargetProcess target;
    QVERIFY(target.start(QStringLiteral("accessible"), QStringLiteral("Words worth hearing")));
    QVERIFY(m_windowManager.freeSuperE());
    QVERIFY(readWithSuperE(target, session.home(), 30000));
    const QJsonArray readings = storedReadings(session.home());
    QCOMPARE(readings.size(), 1);
    QCOMPARE(storedlibrary::text(session.home(), readings.first().toObject()), QStringLiteral("Words worth hearing"));

    // Back in Lectoria, the settings say so; the switch was never touched.
    QVERIFY(app.activateWindow());
    QVERIFY(app.waitFor(
        byName(QStringLiteral("Select text in any app and press Super+E."), QStringLiteral("label")), 20000));
    QVERIFY(!app.find(nameContaining(QStringLiteral("Another app is using Super+E"), QStringLiteral("label"))));
}

QTEST_MAIN(StockWindowManagerTest)
#include "tst_app_stockwindowmanager.moc"
