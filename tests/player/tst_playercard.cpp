/*
 * Runs the player card against the rig's playback model, app state and window manager, and checks
 * its controls, voice picker, layout and repainting. A test drives the model to a state, then
 * reads the card's widgets or the calls recorded by the rig. The card follows the model by itself,
 * so nothing here tells it to refresh. Two tests need more care with order: the repaint test must
 * let earlier painting finish before it starts watching, and the clock test must set the width
 * before it reads the shortened text.
 */
#include "PlayerTestRig.h"
#include "player/ChromeButton.h"
#include "player/NowPlayingText.h"
#include "player/PlaybackProgress.h"
#include "player/PlaybackSpeedButton.h"
#include "player/PlayerCard.h"
#include "player/PlayerIconButton.h"
#include "player/PlayerTransport.h"
#include "player/TimeLineLabel.h"
#include "player/VoicePicker.h"
#include "ui/artwork/LibraryItemArtwork.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/ProgressTrack.h"

#include <QAbstractButton>
#include <QPaintEvent>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

using State = PlaybackModel::State;
using Source = TextCaptureRequest::Source;

namespace {

// The rig comes first because the card is built from its environment and must be destroyed before
// it.
struct Fixture {
    PlayerTestRig rig;
    PlayerCard card { rig.environment(), ColorScheme::light };
    Fixture()
    {
        // Sets the width only; the height stays the card's own, which includes room for the
        // shadow.
        card.resize(800, card.height());
        card.show();
    }
};

// The controls that need an item: they are disabled without one and enabled with one, which the
// tests check in a loop.
QList<QWidget*> controlsOf(const PlayerCard& card)
{
    return { card.transport()->playPauseButton(), card.voiceButton(), card.speedButton(), card.miniPlayerButton() };
}

// Paint regions (in the card's coordinates) and layout requests inside the card.
class Watcher final : public QObject {
public:
    // Filters the card and the descendants it has at this moment. Widgets added later are not
    // watched, so create the watcher once the card has taken its final shape.
    explicit Watcher(QWidget* card)
        : m_card(card)
    {
        card->installEventFilter(this);
        for (QWidget* child : card->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    // The union of all painted regions since the watcher was made; it is not cleared between
    // words.
    QRegion painted;
    int layoutRequests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because the filter is installed on widgets only.
        auto* widget = static_cast<QWidget*>(watched);
        // A paint region is in the painted widget's own coordinates. A child at (40, 10) that
        // paints 20 by 5 at its origin is added as (40, 10, 20, 5).
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region().translated(widget->mapTo(m_card, QPoint(0, 0)));
        if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        // Only observes: returning true would swallow the event and stop the painting being
        // measured.
        return false;
    }

private:
    QWidget* m_card;
};

} // namespace

class PlayerCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutAnItemEverythingIsOff();
    void anItemTurnsItOn();
    void voiceButtonNamesTheVoice_data();
    void voiceButtonNamesTheVoice();
    void choosingAVoiceSelectsItAndCloses();
    void miniPlayerButtonTurnsTheWindowIntoTheMiniPlayer();
    void theTransportStaysCentred();
    void aSpokenWordRepaintsOnlyTheTrackAndTheTime();
    void theClocksStayWhole_data();
    void theClocksStayWhole();
};

void PlayerCardTest::withoutAnItemEverythingIsOff()
{
    Fixture fixture;
    PlayerCard& card = fixture.card;
    // The widget is taller than the visible card by its shadow margins, so these are taken off
    // before the comparison.
    QCOMPARE(card.height() - card.shadowMargins().top() - card.shadowMargins().bottom(), PlayerCard::kHeight);
    QCOMPARE(card.nowPlayingText()->shownTexts(), QStringList { QStringLiteral("Nothing playing") });
    QVERIFY(!card.artwork());
    for (QWidget* control : controlsOf(card))
        QVERIFY2(!control->isEnabled(), qPrintable(control->accessibleName()));
    // Clicks on disabled buttons must have no effect: no picker opens and no mini player is asked
    // for.
    QTest::mouseClick(card.voiceButton(), Qt::LeftButton);
    QVERIFY(!card.isVoicePickerPresented());
    QTest::mouseClick(card.miniPlayerButton(), Qt::LeftButton);
    QCOMPARE(fixture.rig.windowManager.showMiniPlayerCalls, 0);
}

void PlayerCardTest::anItemTurnsItOn()
{
    Fixture fixture;
    PlayerCard& card = fixture.card;
    QVERIFY(fixture.rig.driveTo(State::ready, fixture.rig.makeItem(Source::manualPaste)));
    const QStringList texts = card.nowPlayingText()->shownTexts();
    // Two texts, the title and the time line, where an empty card has just one.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.first(), QStringLiteral("Pasted Text"));
    // Only the beginning is compared, since the total after the slash depends on the estimated
    // duration.
    QVERIFY2(texts.last().startsWith(QStringLiteral("Pasted text \u00B7 0:00 / ")), qPrintable(texts.last()));
    for (QWidget* control : controlsOf(card))
        QVERIFY2(control->isEnabled(), qPrintable(control->accessibleName()));
    // Pasted text from no application: the kind icon in its box, player-card sizes.
    QVERIFY(card.artwork());
    QCOMPARE(card.artwork()->decision().kind, LibraryItemArtwork::Decision::Kind::kindBox);
    QCOMPARE(card.artwork()->size(), QSize(36, 36));

    // Clearing the model takes the same card back to its empty state, so the test covers the way
    // back as well as a fresh card.
    fixture.rig.model.clear();
    QVERIFY(!card.artwork());
    QCOMPARE(card.nowPlayingText()->shownTexts(), QStringList { QStringLiteral("Nothing playing") });
    for (QWidget* control : controlsOf(card))
        QVERIFY(!control->isEnabled());
}

void PlayerCardTest::voiceButtonNamesTheVoice_data()
{
    QTest::addColumn<QString>("selectedVoiceID");
    QTest::addColumn<QString>("help");
    QTest::addColumn<int>("checkedRows");
    QTest::newRow("default") << "af_bella"
                             << "Voice: Bella" << 1;
    QTest::newRow("another") << "bf_emma"
                             << "Voice: Emma" << 1;
    // The button shows the fallback voice; the picker compares ids and marks none.
    QTest::newRow("not in the catalogue") << "xx_gone"
                                          << "Voice: Bella" << 0;
}

void PlayerCardTest::voiceButtonNamesTheVoice()
{
    QFETCH(QString, selectedVoiceID);
    QFETCH(QString, help);
    QFETCH(int, checkedRows);
    Fixture fixture;
    DesktopAppSettings settings;
    settings.selectedVoiceID = selectedVoiceID;
    fixture.rig.appState.replaceSettings(settings);
    QVERIFY(fixture.rig.driveTo(State::ready, fixture.rig.makeItem()));

    QCOMPARE(fixture.card.voiceButton()->toolTip(), help);
    QCOMPARE(fixture.card.voiceButton()->accessibleName(), help);
    QTest::mouseClick(fixture.card.voiceButton(), Qt::LeftButton);
    QVERIFY(fixture.card.isVoicePickerPresented());
    // Counted over all sections, so a voice marked in two of them would show up as 2.
    int checked = 0;
    for (const VoicePicker::Section& section : fixture.card.voicePicker()->sections()) {
        for (QAbstractButton* row : section.rows)
            checked += row->isChecked() ? 1 : 0;
    }
    QCOMPARE(checked, checkedRows);
}

void PlayerCardTest::choosingAVoiceSelectsItAndCloses()
{
    Fixture fixture;
    PlayerCard& card = fixture.card;
    QVERIFY(fixture.rig.driveTo(State::ready, fixture.rig.makeItem()));

    // The voice already selected is selected again, and the picker closes all the same.
    card.toggleVoicePicker();
    QVERIFY(card.isVoicePickerPresented());
    // The second row of the first section is Bella, the default voice, as the recorded id
    // confirms.
    QTest::mouseClick(card.voicePicker()->sections().first().rows.at(1), Qt::LeftButton);
    QCOMPARE(fixture.rig.appState.voiceCalls, QStringList { QStringLiteral("af_bella") });
    QTRY_VERIFY(!card.isVoicePickerPresented());

    card.toggleVoicePicker();
    QAbstractButton* emma = card.voicePicker()->sections().at(1).rows.at(1);
    // Checks that the position still holds Emma before the click, so a reordered list fails here
    // and not at the recorded id.
    QCOMPARE(emma->accessibleName(), QStringLiteral("Emma"));
    // The row can lie outside the visible part of the scrolling list, so it is brought into view
    // before it is clicked.
    card.voicePicker()->ensureWidgetVisible(emma);
    QTest::mouseClick(emma, Qt::LeftButton);
    // The calls add up over the test: the first choice is still in the list.
    QCOMPARE(fixture.rig.appState.voiceCalls, (QStringList { QStringLiteral("af_bella"), QStringLiteral("bf_emma") }));
    QTRY_VERIFY(!card.isVoicePickerPresented());
    QCOMPARE(card.voiceButton()->accessibleName(), QStringLiteral("Voice: Emma"));

    // A second click on the voice button closes the picker.
    QTest::mouseClick(card.voiceButton(), Qt::LeftButton);
    QVERIFY(card.isVoicePickerPresented());
    QTest::mouseClick(card.voiceButton(), Qt::LeftButton);
    QTRY_VERIFY(!card.isVoicePickerPresented());
}

void PlayerCardTest::miniPlayerButtonTurnsTheWindowIntoTheMiniPlayer()
{
    Fixture fixture;
    QVERIFY(fixture.rig.driveTo(State::ready, fixture.rig.makeItem()));
    QCOMPARE(fixture.card.miniPlayerButton()->accessibleName(), QStringLiteral("Switch to the mini player"));
    QCOMPARE(fixture.card.miniPlayerButton()->toolTip(), QStringLiteral("Switch to the mini player"));
    QTest::mouseClick(fixture.card.miniPlayerButton(), Qt::LeftButton);
    QCOMPARE(fixture.rig.windowManager.showMiniPlayerCalls, 1);
}

void PlayerCardTest::theTransportStaysCentred()
{
    Fixture fixture;
    QVERIFY(fixture.rig.driveTo(State::ready, fixture.rig.makeItem(Source::selectedText)));
    // Two widths on one card, so the transport has to be centred again after a resize and not just
    // at first show.
    for (int width : { 700, 1100 }) {
        fixture.card.resize(width, fixture.card.height());
        // Delivers pending layout requests now, so the positions read below are the settled ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Centred between the card's paddings, 16 points leading and 9 trailing.
        const QRect card = fixture.card.cardRect();
        // For a card at 0 and 700 wide this is (16 + 691) / 2 = 353.5, not 350, because the
        // paddings differ. It adds the width to the left edge because QRect::right() is one pixel
        // short of it.
        const qreal contentCentre = (card.left() + 16 + card.left() + card.width() - 9) / 2.0;
        const qreal centre = fixture.card.transport()->x() + fixture.card.transport()->width() / 2.0;
        // Widgets sit on whole pixels, so a centre that falls on a half cannot be met exactly; one
        // pixel of difference is allowed.
        QVERIFY2(qAbs(centre - contentCentre) <= 1, qPrintable(QStringLiteral("%1 %2").arg(centre).arg(contentCentre)));
    }
}

void PlayerCardTest::aSpokenWordRepaintsOnlyTheTrackAndTheTime()
{
    Fixture fixture;
    PlayerCard& card = fixture.card;
    // A window that is not exposed gets no paint events, and there would be nothing to watch.
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QVERIFY(fixture.rig.driveTo(State::playing, fixture.rig.makeItem()));
    // Lets the painting and layout caused by the new item finish before the watcher is installed,
    // or they would be counted against the spoken words.
    QCoreApplication::processEvents();

    Watcher watcher(&card);
    const qint64 before = fixture.rig.model.playhead();
    // Words every half second: these are several spoken words.
    for (int word = 0; word < 4; ++word) {
        fixture.rig.engine->advance(0.5);
        // Run after each step so that each word's updates are delivered separately and not merged
        // into one repaint at the end.
        QCoreApplication::processEvents();
    }
    // This and the next check keep the test honest: if no word had been spoken or nothing painted,
    // the empty region would pass.
    QVERIFY(fixture.rig.model.playhead() > before);
    QTRY_VERIFY(!watcher.painted.isEmpty());

    // Used as card coordinates without mapping, which holds while the track is a direct child of
    // the card. The time line sits deeper, so it is mapped.
    const QRect track = card.progressTrack()->geometry();
    TimeLineLabel* time = card.nowPlayingText()->timeLineLabel();
    const QRect timeLine(time->mapTo(&card, QPoint(0, 0)), time->size());
    // Takes the two permitted rectangles away from all that was painted; anything left over was
    // repainted without need, and the message gives its bounds.
    QVERIFY2((watcher.painted - QRegion(track) - QRegion(timeLine)).isEmpty(),
        qPrintable(QStringLiteral("painted %1").arg(QVariant(watcher.painted.boundingRect()).toString())));
    // A new time must not ask for a new layout, which would reach the widgets beside it on each
    // word.
    QCOMPARE(watcher.layoutRequests, 0);
}

void PlayerCardTest::theClocksStayWhole_data()
{
    // The enum travels as an int and is turned back with Source(source) when the item is made.
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("cardWidth");
    QTest::addColumn<bool>("whole"); // the time line in full
    // 638: the card of the main window at its designed size with the list and the details shown.
    QTest::newRow("selected text, designed window") << int(Source::selectedText) << 638 << false;
    // At the same 638 the pasted text's line fits while the selected text's does not, so the label
    // decides the outcome here, not the width alone.
    QTest::newRow("pasted text, designed window") << int(Source::manualPaste) << 638 << true;
    QTest::newRow("selected text, narrow card") << int(Source::selectedText) << 520 << false;
    QTest::newRow("selected text, wide card") << int(Source::selectedText) << 1000 << true;
}

// A capture's time line keeps its clocks, the source label giving way first: the total shows from
// the start and the elapsed time reaches it at the end, as a pasted text's does.
void PlayerCardTest::theClocksStayWhole()
{
    QFETCH(int, source);
    QFETCH(int, cardWidth);
    QFETCH(bool, whole);
    Fixture fixture;
    const QMargins shadow = GlassCard::shadowMargins();
    // The widget includes the shadow on both sides, so it is made wider for the visible card to
    // come out at cardWidth, as checked below.
    fixture.card.resize(cardWidth + shadow.left() + shadow.right(), fixture.card.height());
    QVERIFY(fixture.rig.driveTo(State::playing, fixture.rig.makeItem(Source(source))));
    QCoreApplication::processEvents();
    QCOMPARE(fixture.card.cardRect().width(), cardWidth);
    TimeLineLabel* time = fixture.card.nowPlayingText()->timeLineLabel();
    // At fraction 0 this gives "0:00 / " and the total: the part that must survive however narrow
    // the card is.
    const QString total = nowPlayingClocks(0, fixture.rig.model.estimatedDuration());
    QVERIFY(total.startsWith(QStringLiteral("0:00 / ")));
    // shownText() is what fits on the card and text() is the full line. The shown one must end
    // with both clocks in either case; the next line checks whether anything was cut.
    QVERIFY2(time->shownText().endsWith(total), qPrintable(time->shownText()));
    QCOMPARE(time->shownText() == time->text(), whole);

    // Played to its end: both clocks read the total.
    fixture.rig.engine->advance(fixture.rig.model.estimatedDuration() + 5);
    // The engine was advanced five seconds beyond the estimate, so that speech running longer than
    // estimated still reaches its end.
    QTRY_VERIFY(playbackFraction(fixture.rig.model) >= 1.0);
    // At fraction 1.0 the elapsed clock equals the total. The wait below allows the label to catch
    // up with the model.
    const QString end = nowPlayingClocks(1.0, fixture.rig.model.estimatedDuration());
    QTRY_VERIFY2(time->shownText().endsWith(end), qPrintable(time->shownText()));
}

QTEST_MAIN(PlayerCardTest)
#include "tst_playercard.moc"
