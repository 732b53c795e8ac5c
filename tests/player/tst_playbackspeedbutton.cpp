/*
 * Checks the speed button's label, the list it opens and what a choice does. The button is built
 * from the rig's environment: a chosen row is recorded in the app state's speedCalls, and the
 * label follows the settings held there. Each test makes its own fixture, so the recorded calls
 * start out empty.
 */
#include "PlayerTestRig.h"
#include "player/PlaybackSpeedButton.h"
#include "player/SpeedPickerPopover.h"

#include <QAbstractButton>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

class PlaybackSpeedButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checksTheExactSpeed_data();
    void checksTheExactSpeed();
    void choosingASpeedSetsItAndCloses_data();
    void choosingASpeedSetsItAndCloses();
    void aSecondClickCloses();

private:
    // The button is built from the rig's environment, so the rig is declared first and outlives
    // it.
    struct Fixture {
        PlayerTestRig rig;
        PlaybackSpeedButton button { rig.environment(), ColorScheme::light };
        Fixture() { button.show(); }
    };
};

void PlaybackSpeedButtonTest::checksTheExactSpeed_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("checkedRow"); // -1: none
    QTest::newRow("default") << 1.0 << "1×" << 2;
    QTest::newRow("one and a quarter") << 1.25 << "1.25×" << 3;
    QTest::newRow("slowest") << 0.5 << "0.5×" << 0;
    // The button shows whatever speed is set, even one the list does not offer; then no row is
    // checked.
    QTest::newRow("edited file: not a choice") << 1.1 << "1.1×" << -1;
    // The label is shortened to 1.5×, but the row compares the exact value and stays unchecked.
    QTest::newRow("not exactly a choice") << 1.5000000001 << "1.5×" << -1;
}

void PlaybackSpeedButtonTest::checksTheExactSpeed()
{
    QFETCH(double, speed);
    QFETCH(QString, label);
    QFETCH(int, checkedRow);
    Fixture fixture;
    DesktopAppSettings settings;
    settings.playbackSpeed = speed;
    // Replaced after the button was built, so the checks below also cover the update of a button
    // already on screen.
    fixture.rig.appState.replaceSettings(settings);

    QCOMPARE(fixture.button.text(), label);
    QCOMPARE(fixture.button.accessibleName(), QStringLiteral("Speed ") + label);
    QCOMPARE(fixture.button.toolTip(), QStringLiteral("Playback speed"));

    fixture.button.togglePopover();
    QVERIFY(fixture.button.isPresented());
    // Read only after the popover has been opened. Rows run from slowest to fastest, so the row
    // for 1× is index 2.
    const QList<QAbstractButton*>& rows = fixture.button.picker()->rows();
    QStringList labels;
    for (QAbstractButton* row : rows)
        labels.append(row->text());
    QCOMPARE(labels, (QStringList { "0.5×", "0.75×", "1×", "1.25×", "1.5×", "1.75×", "2×" }));
    // Goes through all rows, not just the expected one, so a second checked row would fail too.
    // With checkedRow at -1 no index matches and every row must be unchecked.
    for (int index = 0; index < rows.size(); ++index)
        QCOMPARE(rows[index]->isChecked(), index == checkedRow);
}

void PlaybackSpeedButtonTest::choosingASpeedSetsItAndCloses_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("label");
    QTest::newRow("another speed") << 4 << 1.5 << "1.5×";
    // Row 2 is the default 1×, so this choice changes nothing and must still be recorded exactly
    // once.
    QTest::newRow("the selected speed") << 2 << 1.0 << "1×";
}

void PlaybackSpeedButtonTest::choosingASpeedSetsItAndCloses()
{
    QFETCH(int, row);
    QFETCH(double, speed);
    QFETCH(QString, label);
    Fixture fixture;
    QTest::mouseClick(&fixture.button, Qt::LeftButton);
    QVERIFY(fixture.button.isPresented());
    QTest::mouseClick(fixture.button.picker()->rows().at(row), Qt::LeftButton);
    // The selected speed is set all the same, and the list closes either way.
    QCOMPARE(fixture.rig.appState.speedCalls, QList<double> { speed });
    // Closing need not be finished when the click returns, so the test waits for it.
    QTRY_VERIFY(!fixture.button.isPresented());
    QCOMPARE(fixture.button.text(), label);
}

void PlaybackSpeedButtonTest::aSecondClickCloses()
{
    Fixture fixture;
    QTest::mouseClick(&fixture.button, Qt::LeftButton);
    QVERIFY(fixture.button.isPresented());
    QTest::mouseClick(&fixture.button, Qt::LeftButton);
    QTRY_VERIFY(!fixture.button.isPresented());
    // Closing without a choice must not set a speed, not even the current one.
    QVERIFY(fixture.rig.appState.speedCalls.isEmpty());
    // And the next click opens it again.
    QTest::mouseClick(&fixture.button, Qt::LeftButton);
    QVERIFY(fixture.button.isPresented());
}

QTEST_MAIN(PlaybackSpeedButtonTest)
#include "tst_playbackspeedbutton.moc"
