// Super+E where the desktop is not X11: nothing can be held, which the controller says while the
// hot key is wanted.
#include "capture/GlobalSelectionHotKeyController.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace lectoria;

class GlobalSelectionHotKeyOffscreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unavailableWhileWanted()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        GlobalSelectionHotKeyController controller;
        QVERIFY(!controller.isUnavailable());
        QSignalSpy changes(&controller, &GlobalSelectionHotKeyController::isUnavailableChanged);

        controller.configure(true, [] {});
        QVERIFY(controller.isEnabled());
        QVERIFY(controller.isUnavailable());
        QVERIFY(!controller.isRegistered());
        controller.configure(false, [] {});
        QVERIFY(!controller.isUnavailable());
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).at(0).toBool(), true);
        QCOMPARE(changes.at(1).at(0).toBool(), false);
    }

    // The desktop holds the key and reports every press, whichever window is in front: one that
    // came while a window of Lectoria was focused must read too, never be dropped in silence.
    void everyPressTheDesktopReportsReads()
    {
        GlobalSelectionHotKeyController controller;
        int presses = 0;
        controller.configure(true, [&] { ++presses; });
        controller.pressFromDesktop();
        QCOMPARE(presses, 1);

        QWindow window;
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        controller.pressFromDesktop();
        QCOMPARE(presses, 2);
    }
};

QTEST_MAIN(GlobalSelectionHotKeyOffscreenTest)
#include "tst_globalselectionhotkey_offscreen.moc"
