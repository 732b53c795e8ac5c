/*
 * Checks the row of play/pause and skip buttons against the playback model. One test walks through
 * the model's states and compares glyph, help text, spinner and enabled flags; another sends Space
 * to the row and to a text field beside it; the last asks for skips before and after playback has
 * begun. The rig supplies the model and an engine whose seeks are counted and whose playback is
 * advanced by hand, and it is declared first so that it outlives the widgets using it.
 */
#include "PlayerTestRig.h"
#include "player/ChromeButton.h"
#include "player/PlayerTransport.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

using State = PlaybackModel::State;

// Needed for the glyph column, since test data is stored as QVariant.
Q_DECLARE_METATYPE(lectoria::AppIcon)

class PlayerTransportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheState_data();
    void followsTheState();
    void spaceTogglesUnlessAFieldTypesIt();
    void skipsOnlyWhilePlayingOrPaused();
};

void PlayerTransportTest::followsTheState_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<AppIcon>("glyph");
    QTest::addColumn<QString>("help");
    QTest::addColumn<bool>("spinner");
    QTest::addColumn<bool>("skipEnabled");
    // Only playing shows the pause glyph, the spinner belongs to preparing and loading, and
    // skipping is open in playing and paused alone.
    QTest::newRow("empty") << State::empty << AppIcon(AppIcon::play) << "Play" << false << false;
    QTest::newRow("preparing") << State::preparing << AppIcon(AppIcon::play) << "Play" << true << false;
    QTest::newRow("ready") << State::ready << AppIcon(AppIcon::play) << "Play" << false << false;
    QTest::newRow("loading") << State::loading << AppIcon(AppIcon::play) << "Play" << true << false;
    QTest::newRow("playing") << State::playing << AppIcon(AppIcon::pause) << "Pause" << false << true;
    QTest::newRow("paused") << State::paused << AppIcon(AppIcon::play) << "Play" << false << true;
}

void PlayerTransportTest::followsTheState()
{
    QFETCH(State, state);
    QFETCH(AppIcon, glyph);
    QFETCH(QString, help);
    QFETCH(bool, spinner);
    QFETCH(bool, skipEnabled);

    PlayerTestRig rig;
    PlayerTransport transport(rig.model, ColorScheme::light, 18);
    transport.show();
    QVERIFY(rig.driveTo(state, rig.makeItem()));

    ChromeButton* playPause = transport.playPauseButton();
    // QCOMPARE wants the same type on both sides, so the expected glyph is wrapped in an optional;
    // a button without a glyph would fail here.
    QCOMPARE(playPause->glyph(), std::optional<AppIcon>(glyph));
    // The play glyph sits 1 point right of centre; the pause glyph does not.
    QCOMPARE(playPause->glyphOffset(), QPointF(glyph == AppIcon::play ? 1 : 0, 0));
    QCOMPARE(playPause->toolTip(), help);
    QCOMPARE(playPause->accessibleName(), help);
    QCOMPARE(transport.isSpinnerShown(), spinner);

    // Without an item the whole row is off; with one, play/pause always answers.
    const bool hasItem = state != State::empty;
    // The row and its skip buttons are separate switches: in ready the row is enabled while both
    // skips are still off.
    QCOMPARE(transport.isEnabled(), hasItem);
    QCOMPARE(playPause->isEnabled(), hasItem);
    for (ChromeButton* skip : { transport.backButton(), transport.forwardButton() }) {
        QCOMPARE(skip->isEnabled(), skipEnabled);
        QCOMPARE(skip->contentOpacity(), skipEnabled ? 1.0 : 0.4);
    }
    QCOMPARE(transport.backButton()->accessibleName(), QStringLiteral("Back 10 seconds"));
    QCOMPARE(transport.forwardButton()->accessibleName(), QStringLiteral("Forward 10 seconds"));
}

void PlayerTransportTest::spaceTogglesUnlessAFieldTypesIt()
{
    PlayerTestRig rig;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* transport = new PlayerTransport(rig.model, ColorScheme::light, 18);
    auto* field = new QLineEdit;
    // Adding the widgets to the layout makes the window their parent, so they are deleted with it,
    // before the rig goes.
    layout->addWidget(transport);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    // Keyboard focus takes effect only in an active window, so the setFocus calls below depend on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(rig.driveTo(State::ready, rig.makeItem()));

    // Nothing focused that takes text: Space plays, then pauses.
    transport->setFocus();
    QTest::keyClick(transport, Qt::Key_Space);
    // Starting may pass through loading, so the state is polled; pausing must have happened by the
    // time the key click returns.
    QTRY_COMPARE(rig.model.state(), State::playing);
    QTest::keyClick(transport, Qt::Key_Space);
    QCOMPARE(rig.model.state(), State::paused);

    // With a modifier it is no play key.
    QTest::keyClick(transport, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(rig.model.state(), State::paused);

    // A text field keeps its spaces.
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("a b"));
    QCOMPARE(field->text(), QStringLiteral("a b"));
    // Had the field's space also reached the transport, the model would have left paused.
    QCOMPARE(rig.model.state(), State::paused);
}

void PlayerTransportTest::skipsOnlyWhilePlayingOrPaused()
{
    PlayerTestRig rig;
    PlayerTransport transport(rig.model, ColorScheme::light, 18);
    transport.show();
    const LibraryItem item = rig.makeItem();
    QVERIFY(rig.driveTo(State::ready, item));

    // A disabled skip button takes no click, and a skip asked for outside playing or paused does nothing.
    const int seeksBefore = rig.engine->seekCount();
    QTest::mouseClick(transport.forwardButton(), Qt::LeftButton);
    // The direct call goes round the disabled button and shows that skip() checks the state
    // itself.
    transport.skip(10);
    QCOMPARE(rig.engine->seekCount(), seeksBefore);
    QCOMPARE(rig.model.state(), State::ready);

    rig.model.togglePlayPause();
    QTRY_COMPARE(rig.model.state(), State::playing);
    // Playback has to move off the start first, or going back could not lower the playhead.
    rig.engine->advance(1.2);
    rig.model.togglePlayPause();
    QCOMPARE(rig.model.state(), State::paused);
    const qint64 playhead = rig.model.playhead();
    QTest::mouseClick(transport.backButton(), Qt::LeftButton);
    // Only a smaller playhead is asked for, not an exact one, and skipping while paused must not
    // resume playback.
    QTRY_VERIFY(rig.model.playhead() < playhead);
    QCOMPARE(rig.model.state(), State::paused);
}

QTEST_MAIN(PlayerTransportTest)
#include "tst_playertransport.moc"
