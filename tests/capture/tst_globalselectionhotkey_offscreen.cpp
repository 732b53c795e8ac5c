// Super+E where the desktop is not X11: nothing can be held, which the controller says while the
// hot key is wanted.
#include "capture/GlobalSelectionHotKeyController.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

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
};

QTEST_MAIN(GlobalSelectionHotKeyOffscreenTest)
#include "tst_globalselectionhotkey_offscreen.moc"
