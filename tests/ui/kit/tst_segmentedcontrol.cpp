/*
 * Checks a row of buttons of which at most one is chosen. The first test sets the index from code
 * and expects no signal, the second chooses by mouse and through accessibility actions and expects
 * one signal per choice. The last compares the segments' widths. In the second test each step
 * starts from the selection and the signal count the step before left, so the order of its steps
 * matters.
 */
#include "ui/kit/SegmentedControl.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace lectoria;

class SegmentedControlTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selection_data();
    void selection();
    void userChoiceIsReportedOnce();
    void segmentsShareTheWidth();
};

void SegmentedControlTest::selection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");
    QTest::newRow("select the second") << 0 << 1 << 1;
    // An index of -1 is a valid value that clears the selection, unlike other indexes out of
    // range, which leave it as it was.
    QTest::newRow("none") << 1 << -1 << -1;
    QTest::newRow("past the end is ignored") << 1 << 2 << 1;
    QTest::newRow("below -1 is ignored") << 0 << -5 << 0;
    QTest::newRow("ignored also when none is selected") << -1 << 7 << -1;
}

void SegmentedControlTest::selection()
{
    QFETCH(int, start);
    QFETCH(int, set);
    QFETCH(int, expected);
    SegmentedControl control({ QStringLiteral("Pages"), QStringLiteral("Text") });
    // The spy is attached before both calls, so a signal from either of them would fail the test.
    QSignalSpy activated(&control, &SegmentedControl::activated);
    control.setSelectedIndex(start);
    control.setSelectedIndex(set);
    QCOMPARE(control.selectedIndex(), expected);
    // When -1 is expected no index equals it, so both segments must be unchecked.
    for (int i = 0; i < control.count(); ++i)
        QCOMPARE(control.segment(i)->isChecked(), i == expected);
    QCOMPARE(activated.count(), 0); // only the user's choices are reported
}

void SegmentedControlTest::userChoiceIsReportedOnce()
{
    SegmentedControl control({ QStringLiteral("Pages"), QStringLiteral("Text") }, ControlSize::large);
    control.resize(240, control.height());
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QSignalSpy activated(&control, &SegmentedControl::activated);

    // Two segments share 240 pixels, so x = 180 lies in the middle of the right half and must
    // belong to the second one.
    QVERIFY(control.segment(1)->geometry().contains(QPoint(180, control.height() / 2)));
    QTest::mouseClick(control.segment(1), Qt::LeftButton);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toInt(), 1);
    QCOMPARE(control.selectedIndex(), 1);

    // The segments are buttons named by their labels, as assistive technologies press them.
    QAccessibleInterface* pages = QAccessible::queryAccessibleInterface(control.segment(0));
    QCOMPARE(pages->text(QAccessible::Name), QStringLiteral("Pages"));
    pages->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(control.selectedIndex(), 0); // the press is animated
    QCOMPARE(activated.count(), 2);
    // Choosing the selected segment again is reported again (the caller writes the same value).
    QTest::mouseClick(control.segment(0), Qt::LeftButton);
    QCOMPARE(activated.count(), 3);
    QCOMPARE(control.selectedIndex(), 0);

    // The accessibility bus offers a checkable button's Toggle only: it chooses the segment too,
    // leaving one segment checked.
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(control.segment(1));
    QVERIFY(text->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // Unlike the press above, the toggle is expected to take effect before doAction() returns, so
    // the checks follow without waiting.
    text->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(activated.count(), 4);
    // Signals are counted from 0, so entry 3 is the fourth choice, and its argument is the chosen
    // index.
    QCOMPARE(activated.at(3).at(0).toInt(), 1);
    QCOMPARE(control.selectedIndex(), 1);
    QVERIFY(!control.segment(0)->isChecked());
    QVERIFY(control.segment(1)->isChecked());
    // Toggling the selected segment keeps it selected and is reported, as a click on it is.
    text->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(activated.count(), 5);
    QCOMPARE(control.selectedIndex(), 1);
    QVERIFY(control.segment(1)->isChecked());
}

void SegmentedControlTest::segmentsShareTheWidth()
{
    SegmentedControl control(
        { QStringLiteral("0.5×"), QStringLiteral("1×"), QStringLiteral("1.75×") }, ControlSize::small);
    control.resize(260, control.height());
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    // 260 does not divide evenly by three, so the widths may differ from the first by one pixel.
    const int first = control.segment(0)->width();
    for (int i = 1; i < control.count(); ++i)
        QVERIFY(qAbs(control.segment(i)->width() - first) <= 1);
    QVERIFY(control.segment(2)->geometry().right() <= 260);
}

QTEST_MAIN(SegmentedControlTest)
#include "tst_segmentedcontrol.moc"
