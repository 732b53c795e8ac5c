/*
 * Checks against a running X11 window manager whether a window counts as being on the active
 * workspace. One ordinary window and one prepared as a floating panel are shown, then xdotool
 * moves the ordinary window and switches workspaces while the monitor is asked about both. The
 * panel has to count as present throughout, the ordinary window just where it was put.
 */
#include "platform/x11/X11WindowHints.h"
#include "platform/x11/X11WorkspaceMonitor.h"

#include "X11TestWindows.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

class X11WorkspaceMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void windowsOnOtherWorkspaces();
};

void X11WorkspaceMonitorTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X11 display with a window manager (run inside scripts/test-session.sh).");
    if (!hasXdotool())
        QSKIP("Needs xdotool (scripts/install-deps.sh).");
}

void X11WorkspaceMonitorTest::cleanup()
{
    // Runs after the test function even when a check in it failed and returned early, so the
    // session is back on workspace 0 for whatever runs next.
    xdotool({ QStringLiteral("set_desktop"), QStringLiteral("0") });
}

void X11WorkspaceMonitorTest::windowsOnOtherWorkspaces()
{
    X11WorkspaceMonitor workspace(QStringLiteral("app.lectoria.Lectoria"));
    QVERIFY(workspace.isAvailable());

    QRasterWindow plain;
    plain.resize(200, 120);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    // A window on every workspace, as the mini player's panel is.
    QRasterWindow everywhere;
    everywhere.resize(200, 120);
    // Creates the native window without showing it, so the hints are in place before the window
    // manager gets to map it.
    everywhere.create();
    X11WindowHints::prepareFloatingPanel(everywhere);
    everywhere.show();
    QVERIFY(QTest::qWaitForWindowExposed(&everywhere));
    QVERIFY(X11Probe::syncWithWindowManager());

    QVERIFY(workspace.isOnActiveWorkspace(plain));
    QVERIFY(workspace.isOnActiveWorkspace(everywhere));

    QVERIFY(xdotool({ QStringLiteral("set_desktop_for_window"), QString::number(plain.winId()), QStringLiteral("1") }));
    // The window manager applies the move in its own time, so the property is polled until it
    // reads 1.
    QTRY_COMPARE(X11Probe::cardinal(plain.winId(), "_NET_WM_DESKTOP"), std::optional(1ul));
    QVERIFY(!workspace.isOnActiveWorkspace(plain));

    QVERIFY(xdotool({ QStringLiteral("set_desktop"), QStringLiteral("1") }));
    QVERIFY(X11Probe::syncWithWindowManager());
    QVERIFY(workspace.isOnActiveWorkspace(plain));
    QVERIFY(workspace.isOnActiveWorkspace(everywhere));

    QVERIFY(xdotool({ QStringLiteral("set_desktop"), QStringLiteral("2") }));
    QVERIFY(X11Probe::syncWithWindowManager());
    QVERIFY(!workspace.isOnActiveWorkspace(plain));
    QVERIFY(workspace.isOnActiveWorkspace(everywhere));
}

QTEST_MAIN(X11WorkspaceMonitorTest)
#include "tst_x11workspacemonitor.moc"
