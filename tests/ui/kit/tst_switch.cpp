/*
 * Checks that a switch changes by mouse, by Space and from code, that its knob follows, and that a
 * disabled one stays off. A last test reads its name and state through the accessibility
 * interface. Animations are turned off once before the tests, a setting they all share.
 */
#include "ui/kit/Motion.h"
#include "ui/kit/Switch.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace lectoria;

class SwitchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With animations off the knob is at its end position right after a click, so knobPosition()
    // can be compared without waiting.
    void initTestCase() { Motion::setAnimationsEnabled(false); }
    void togglesByClickAndSpace();
    void disabledSwitchKeepsItsState();
    void isNamedForAssistiveTechnologies();
};

void SwitchTest::togglesByClickAndSpace()
{
    Switch toggle(QStringLiteral("Read headers"), ControlSize::mini);
    QCOMPARE(toggle.size(), QSize(26, 15));
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    QSignalSpy toggled(&toggle, &QAbstractButton::toggled);

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, 2)); // the whole rectangle takes clicks
    QVERIFY(toggle.isChecked());
    QCOMPARE(toggle.knobPosition(), 1.0);
    QTest::keyClick(&toggle, Qt::Key_Space);
    QVERIFY(!toggle.isChecked());
    QCOMPARE(toggle.knobPosition(), 0.0);
    // One signal for the click and one for Space.
    QCOMPARE(toggled.count(), 2);

    // Set from a model, the knob follows without a signal loop.
    toggle.setChecked(true);
    QCOMPARE(toggle.knobPosition(), 1.0);
}

void SwitchTest::disabledSwitchKeepsItsState()
{
    Switch toggle(QStringLiteral("Follow along"));
    toggle.setEnabled(false);
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QTest::keyClick(&toggle, Qt::Key_Space);
    QVERIFY(!toggle.isChecked());
}

void SwitchTest::isNamedForAssistiveTechnologies()
{
    Switch toggle(QStringLiteral("Mini player"), ControlSize::small);
    toggle.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Mini player"));
    QVERIFY(accessible->state().checkable);
    toggle.setChecked(true);
    // state() returns a value, not a live view, so it is asked for again after the change.
    QVERIFY(accessible->state().checked);
}

QTEST_MAIN(SwitchTest)
#include "tst_switch.moc"
