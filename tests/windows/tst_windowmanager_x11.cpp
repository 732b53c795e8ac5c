/*
 * Runs WindowManager with the real panel and workspace monitor on an X11 desktop, morphing a main
 * window into the mini player and back. The states that change at once are checked right after
 * each call, those that depend on the animation or the window manager are waited for. A last part
 * repeats the switch from a minimised window, where no morph may run. The steps share one manager
 * and one panel, so each relies on the state left by the one before.
 */
#include "app/WindowManager.h"
#include "platform/x11/X11WorkspaceMonitor.h"
#include "windows/MiniPlayerPanelController.h"

#include "X11TestWindows.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

// The window manager with the real panel under a window manager that decorates, places and
// focuses windows: the morph there and back, animated as on the desktop.
class WindowManagerX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void morphThereAndBack();
};

// A skip in initTestCase() skips the whole class, so the morph test does not run without X11 or
// xdotool.
void WindowManagerX11Test::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X11 display with a window manager (run inside scripts/test-session.sh).");
    if (!hasXdotool())
        QSKIP("Needs xdotool (scripts/install-deps.sh).");
}

void WindowManagerX11Test::morphThereAndBack()
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    // A frame saved beforehand fixes where the panel appears; the screen must be at least 1170 by
    // 800 to hold it.
    store.setValue(MiniPlayerPanelController::frameKey, QRect(700, 500, 470, 300));

    X11WorkspaceMonitor workspace(QStringLiteral("app.lectoria.Lectoria"));
    WindowManager manager(workspace, [] { return DesktopAppSettings(); });
    QVERIFY(manager.isMorphAnimated());
    manager.setMiniPlayerPanelFactory(MiniPlayerPanelController::factory({}, &store));

    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Lectoria"));
    // Larger than the panel's 470 by 300, so a window shrinking to that size would have to drop
    // its minimum. The checks after each morph see that it is 500 by 400 again.
    mainWindow.setMinimumSize(500, 400);
    mainWindow.setGeometry(120, 100, 640, 480);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    QVERIFY(X11Probe::syncWithWindowManager());
    // The two differ once the window manager has added its decoration. Measured earlier, the frame
    // would lack the borders and the comparisons below would use a wrong value.
    QTRY_VERIFY(mainWindow.frameGeometry() != mainWindow.geometry());
    const QRect geometry = mainWindow.geometry();
    const QRect frame = mainWindow.frameGeometry();
    manager.setMainWindow(mainWindow.windowHandle());

    manager.showMiniPlayer();
    QVERIFY(manager.isMorphing());
    QVERIFY(manager.isMiniPlayerVisible());
    // While the panel stands in for the window, the manager remembers the decorated frame; it is
    // forgotten again after the way back.
    QCOMPARE(manager.mainWindowFrame(), std::optional(frame));
    auto* controller = static_cast<MiniPlayerPanelController*>(manager.miniPlayerPanelController());
    QWidget* panel = controller->panelWidget();
    QTRY_VERIFY(!manager.isMorphing());
    QTRY_VERIFY(!mainWindow.isVisible());
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->frameGeometry(), QRect(700, 500, 470, 300));
    QCOMPARE(mainWindow.minimumSize(), QSize(500, 400));
    QCOMPARE(mainWindow.windowHandle()->opacity(), 1.0);

    manager.showMainWindow({});
    QVERIFY(manager.isMorphing());
    // The mini player counts as gone as soon as the way back begins, although the panel itself may
    // be visible until the morph ends.
    QVERIFY(!manager.isMiniPlayerVisible());
    QTRY_VERIFY(!manager.isMorphing());
    QTRY_VERIFY(!panel->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    QVERIFY(X11Probe::syncWithWindowManager());
    // Back where it was, at its size, decorated as before.
    QTRY_COMPARE(mainWindow.geometry(), geometry);
    QTRY_COMPARE(mainWindow.frameGeometry(), frame);
    QCOMPARE(mainWindow.minimumSize(), QSize(500, 400));
    QCOMPARE(mainWindow.windowHandle()->opacity(), 1.0);
    QCOMPARE(panel->windowHandle()->opacity(), 1.0);
    QVERIFY(!manager.mainWindowFrame());

    // Minimised while the user works in another application, it gives way to the panel without a
    // morph; the user brings it back by hand and the panel goes.
    X11TestWindow editor;
    QVERIFY(editor.start(QStringLiteral("lectoria-editor"), QStringLiteral("LectoriaEditor")));
    mainWindow.showMinimized();
    QVERIFY(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(editor.window()) }));
    // The window has to be inactive first, so that activating it below is a real change.
    QTRY_VERIFY(!mainWindow.windowHandle()->isActive());
    manager.showMiniPlayer();
    QVERIFY(!manager.isMorphing());
    QVERIFY(panel->isVisible());
    // Without a morph no frame is remembered.
    QVERIFY(!manager.mainWindowFrame());
    // Activating the window from outside stands for the user restoring it; the manager is not
    // called, so it must notice by itself and hide the panel.
    QVERIFY(
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(mainWindow.winId()) }));
    QTRY_VERIFY(!manager.isMiniPlayerVisible());
    QTRY_VERIFY(!panel->isVisible());
}

QTEST_MAIN(WindowManagerX11Test)
#include "tst_windowmanager_x11.moc"
