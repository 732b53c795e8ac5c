// The workspace monitor of a Wayland desktop on the test session's accessibility bus: what it keeps
// of the applications that tell it of their windows lasts only while they are on the bus.
#include "TaskRunner.h"
#include "platform/a11y/AccessibilityBus.h"
#include "platform/a11y/AccessibilityWorkspaceMonitor.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

class AccessibilityWorkspaceMonitorTest : public QObject {
    Q_OBJECT

private:
    QString m_address;

private Q_SLOTS:
    void initTestCase()
    {
        m_address = run(AccessibilityBus::address(std::chrono::seconds(5)));
        if (m_address.isEmpty())
            QSKIP("Needs the accessibility bus (run inside scripts/test-session.sh).");
    }

    void applicationsThatLeaveAreForgotten_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("heard");
        QTest::newRow("leaves after it was named") << QStringLiteral("stay") << true;
        QTest::newRow("leaves while it is being named") << QStringLiteral("leave-when-asked") << false;
    }

    // An application that comes and goes again and again (each time under a new name on the bus)
    // leaves nothing behind.
    void applicationsThatLeaveAreForgotten()
    {
        QFETCH(QString, mode);
        QFETCH(bool, heard);
        AccessibilityWorkspaceMonitor monitor(QStringLiteral("app.lectoria.tests"));
        QSignalSpy listening(&monitor, &AccessibilityWorkspaceMonitor::listeningChanged);
        QTRY_COMPARE_WITH_TIMEOUT(listening.size(), 1, 10'000);
        QVERIFY(listening.first().first().toBool());
        QSignalSpy activated(&monitor, &WorkspaceMonitor::applicationActivated);

        // Other applications of the session may use the bus meanwhile: only the visitors are counted.
        QStringList visitors;
        constexpr int visits = 12;
        for (int visit = 0; visit < visits; ++visit) {
            QProcess peer;
            peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            peer.start(QStringLiteral(ACCESSIBILITY_PEER_PATH), { m_address, mode });
            QVERIFY(peer.waitForStarted());
            QTRY_VERIFY(peer.canReadLine() || peer.state() == QProcess::NotRunning);
            const QString name = QString::fromUtf8(peer.readLine()).trimmed();
            QVERIFY2(name.startsWith(u':'), qPrintable(name));
            visitors.append(name);
            if (heard) {
                // Named once looked up; its activation itself may be overtaken by a later one of
                // another application on the shared bus, and rightly dropped.
                QTRY_VERIFY_WITH_TIMEOUT(monitor.knowsApplication(name), 10'000);
                peer.closeWriteChannel();
            }
            // The event loop runs meanwhile: the monitor asks it about itself.
            QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 10'000);
            QCOMPARE(peer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(peer.exitCode(), 0);
            QTRY_VERIFY(!monitor.knowsApplication(name));
        }
        // Those that left while being named were looked up all the same.
        if (!heard)
            QTRY_VERIFY(!activated.isEmpty());
        QTest::qWait(100);
        for (const QString& visitor : std::as_const(visitors))
            QVERIFY2(!monitor.knowsApplication(visitor), qPrintable(visitor));
    }
};

QTEST_MAIN(AccessibilityWorkspaceMonitorTest)
#include "tst_accessibilityworkspacemonitor.moc"
