/*
 * Checks a MiniPlayerView against a test rig: its layout, texts, presses, error badge, sign-in
 * prompt and reader style. Most tests build a Fixture, which makes the view and puts recorders in
 * place of the window opener, the capture flow, the panel move and the desktop's shortcut text. A
 * press on Read lands in the fixture's list of reads together with the guard that keeps the shared
 * capture flag set, so a further press counts only after that guard has ended. Tests with rows
 * take them from the slot of the same name ending in _data, and the flag is checked again after
 * each run.
 */
#include "PlayerTestRig.h"
#include "app/CaptureInProgressGuard.h"
#include "app/DesktopReaderFontFamily.h"
#include "player/ErrorPopoverContent.h"
#include "player/InstantErrorPopoverAnchor.h"
#include "player/MiniPlayerErrorBadge.h"
#include "player/MiniPlayerIdleContent.h"
#include "player/MiniPlayerReadButton.h"
#include "player/MiniPlayerView.h"
#include "player/MouseDownActionOverlay.h"
#include "player/NowPlayingText.h"
#include "player/PlaybackProgress.h"
#include "player/PlaybackSpeedButton.h"
#include "player/PlayerCardChrome.h"
#include "player/PlayerIconButton.h"
#include "player/PlayerTransport.h"
#include "player/ShortcutCaps.h"
#include "player/TimeLineLabel.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"
#include "ui/readers/PlaybackReader.h"
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderTextView.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace lectoria;
using namespace lectoria::test;

using State = PlaybackModel::State;
using Choice = PlaybackReader::Choice;
using Source = TextCaptureRequest::Source;

namespace {

// A read of the selection as the capture flow receives it; the guard is kept until `finish`.
struct RecordedRead {
    // Empty when no other application had become active before the press.
    std::optional<RunningApplication> application;
    // Copies of a record share one guard, so ending it through any of them ends the same capture.
    std::shared_ptr<CaptureInProgressGuard> capture;
};

// The hot-key controller's word for the keys, as the application entry hands it to the player.
class ShortcutTrigger final : public QObject {
    Q_OBJECT
public:
    QString description;
    // The text is stored before the signal goes out, because a listener gets no text with it and
    // has to ask for the description again.
    void set(const QString& text)
    {
        description = text;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

// What the environment points to is declared ahead of the view, so it exists when the view is
// built. The view is shown at a fixed 470 by 300, on which the tests' pixel numbers rest.
struct Fixture {
    PlayerTestRig rig;
    ShortcutTrigger trigger;
    RecordingWindowOpener opener;
    QList<RecordedRead> reads;
    QList<QPoint> moves;
    std::unique_ptr<MiniPlayerView> view;

    // The callback runs while there is no view yet. Tests use it for state the view has to find at
    // its appearance, such as a setting, the shortcut's text or a sign-in count; the same change
    // made later would test the reaction to a change instead.
    explicit Fixture(ColorScheme scheme = ColorScheme::dark, std::function<void(Fixture&)> before = {})
    {
        if (before)
            before(*this);
        view = std::make_unique<MiniPlayerView>(environment(), scheme);
        view->resize(470, 300);
        view->show();
    }
    ~Fixture()
    {
        // The view goes first, while the rig, the opener and the trigger that its environment
        // refers to are still alive.
        view.reset();
        // No test leaves a capture running for the next.
        reads.clear();
    }

    // Starts from the rig's ordinary environment and then replaces the panel move and the shortcut
    // source. The callbacks hold a pointer to this fixture, so the view must not outlive it.
    MiniPlayerEnvironment environment()
    {
        MiniPlayerEnvironment environment = MiniPlayerEnvironment::from(rig.appState, rig.windowManager, rig.appIcons,
            &opener, [this](std::optional<RunningApplication> application, CaptureInProgressGuard capture) {
                // The guard moves into the record instead of ending with this callback. The
                // capture therefore still runs after the press returns, until a test ends it.
                reads.append({ std::move(application), std::make_shared<CaptureInProgressGuard>(std::move(capture)) });
            });
        // Notes where on the screen the press was and moves nothing, so a test can count the moves
        // and compare the point.
        environment.moveWindow
            = [this](QWidget&, const QMouseEvent& press) { moves << press.globalPosition().toPoint(); };
        environment.player.shortcutTrigger.description = [this] { return trigger.description; };
        // The context object bounds the connection: Qt drops it when that object is destroyed, so
        // a later change cannot call into a widget that is gone.
        environment.player.shortcutTrigger.observe = [this](QObject* context, std::function<void()> slot) {
            return QObject::connect(&trigger, &ShortcutTrigger::changed, context, std::move(slot));
        };
        return environment;
    }

    // The capture flow ends the oldest read.
    void finishRead()
    {
        QVERIFY(!reads.isEmpty());
        // The record stays in the list, so later size checks count ended reads too. A test with a
        // second read ends that one through the last record, as this call would reach the first
        // again.
        reads.first().capture->end();
    }

    // Press and release are separate helpers, so that a test can look at the state between them.
    // Both go straight to the overlay that covers the button, at its middle.
    void pressRead(Qt::MouseButton button = Qt::LeftButton)
    {
        MouseDownActionOverlay* overlay = view->readButton()->overlay();
        QTest::mousePress(overlay, button, {}, overlay->rect().center());
    }
    void releaseRead(Qt::MouseButton button = Qt::LeftButton)
    {
        MouseDownActionOverlay* overlay = view->readButton()->overlay();
        QTest::mouseRelease(overlay, button, {}, overlay->rect().center());
    }

    // Sends a made-up enter event without moving the real pointer. The event carries the same
    // point in widget, view and screen coordinates, and it is handled before sendEvent returns, so
    // the caller can look for the bubble on its next line.
    void hover(QWidget* widget)
    {
        const QPointF centre = QRectF(widget->rect()).center();
        QEnterEvent event(centre, widget->mapTo(view.get(), centre), widget->mapToGlobal(centre));
        QCoreApplication::sendEvent(widget, &event);
    }

    // Null both when there is no badge and when the badge has no open bubble. Tests that must tell
    // the two apart look at the badge first.
    ErrorPopoverContent* bubble() const
    {
        MiniPlayerErrorBadge* badge = view->errorBadge();
        return badge ? badge->anchor()->bubble() : nullptr;
    }
};

// The editor and the browser differ in number as well as in identifier, so a mix-up of the two
// shows in a comparison.
RunningApplication editor()
{
    return FakeWorkspaceMonitor::application(501, QStringLiteral("org.example.Editor"));
}

RunningApplication browser()
{
    return FakeWorkspaceMonitor::application(502, QStringLiteral("org.example.Browser"));
}

} // namespace

class MiniPlayerViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void theBarSitsAboveTheReaderInThePanel();
    void withoutAReadingOnlyTheTransportIsOff();
    void idleHintFollowsTheHotKeySetting_data();
    void idleHintFollowsTheHotKeySetting();
    void shortcutKeysAreTheDesktops_data();
    void shortcutKeysAreTheDesktops();
    void readActsOnThePressNotTheRelease_data();
    void readActsOnThePressNotTheRelease();
    void readIsIgnoredWhileACaptureRuns_data();
    void readIsIgnoredWhileACaptureRuns();
    void readPassesTheApplicationTrackedAtThePress_data();
    void readPassesTheApplicationTrackedAtThePress();
    void errorBadge_data();
    void errorBadge();
    void theTitleKeepsItsRoom_data();
    void theTitleKeepsItsRoom();
    void whatIsPlayingReadsAtThePanelsSize_data();
    void whatIsPlayingReadsAtThePanelsSize();
    void pressingTheBadgeDismissesTheMessage();
    void theBubbleClosesWhenTheBadgeGoes();
    void badgeIsOneAccessibleButton();
    void signInPromptReactsToChangesOnly_data();
    void signInPromptReactsToChangesOnly();
    void switchToTheMainWindow_data();
    void switchToTheMainWindow();
    void theBarsBackgroundMovesThePanel();
    void readerStyleFollowsSettingsAndScheme_data();
    void readerStyleFollowsSettingsAndScheme();
    void theReadingShowsAsTextWithTheSpokenWord();
    void contentFactoryFillsThePanel();
};

// Qt Test calls this after every test function and after every data row. The fixture of that run
// is already destroyed by then and has dropped its reads, so a flag still set comes from a guard
// that outlived its test.
void MiniPlayerViewTest::cleanup()
{
    QVERIFY2(!isCaptureInProgress, "a test left the capture flag set");
}

void MiniPlayerViewTest::theBarSitsAboveTheReaderInThePanel()
{
    Fixture fixture;
    MiniPlayerView& view = *fixture.view;
    // The card's rectangle is in the bar's own coordinates; adding the bar's position turns it
    // into the view's, in which the checks below are made.
    const QRect card = view.bar()->cardRect().translated(view.bar()->pos());
    // 470 less 12 on each side leaves a width of 446. With a height of 64 the card ends at 76.
    QCOMPARE(card, QRect(12, 12, 446, 64));
    QCOMPARE(view.dragArea()->geometry(), view.bar()->cardRect());
    // Below the bar, 8 apart, then 2 of padding; 12 from the panel's other edges.
    QCOMPARE(view.reader()->geometry(), QRect(14, 86, 442, 300 - 12 - 2 - 86));
    // The controls stand in the bar, centred on its height, in order.
    const QList<QWidget*> controls { view.nowPlayingText(), view.transport(), view.speedButton(), view.readButton(),
        view.mainWindowButton() };
    // Holds the right edge of the control before, starting at the card's left edge, so the loop
    // proves that the controls stand from left to right in the order of the list.
    int right = card.left();
    for (QWidget* control : controls) {
        const QRect frame(control->mapTo(&view, QPoint(0, 0)), control->size());
        QVERIFY2(card.contains(frame), control->metaObject()->className());
        // One pixel of difference is allowed because QRect rounds its centre to whole pixels. The
        // card spans 12 to 75 and gives 43, and a control whose height is odd may land one beside
        // it.
        QVERIFY2(qAbs(frame.center().y() - card.center().y()) <= 1, control->metaObject()->className());
        QVERIFY(frame.left() >= right);
        right = frame.right();
    }
    QCOMPARE(view.readButton()->height(), 44);
    QVERIFY(view.nowPlayingText()->width() > 40);
}

void MiniPlayerViewTest::withoutAReadingOnlyTheTransportIsOff()
{
    Fixture fixture;
    MiniPlayerView& view = *fixture.view;
    QCOMPARE(view.nowPlayingText()->shownTexts(), QStringList { "Nothing playing" });
    QVERIFY(!view.transport()->playPauseButton()->isEnabled());
    for (QWidget* control : QList<QWidget*> { view.speedButton(), view.readButton(), view.mainWindowButton() })
        QVERIFY2(control->isEnabled(), control->metaObject()->className());
    // The reader picks its content some time after the view is shown. The content is looked at
    // only once the choice has been made.
    QTRY_COMPARE(view.reader()->choice(), std::optional(Choice::empty));
    QVERIFY(qobject_cast<MiniPlayerIdleContent*>(view.reader()->content()));
    QVERIFY(view.reader()->content()->isVisible());

    // The bar is never disabled as a whole: Read and the way back still act.
    fixture.pressRead();
    QCOMPARE(fixture.reads.size(), qsizetype(1));
    fixture.finishRead();
    view.mainWindowButton()->click();
    QCOMPARE(fixture.rig.windowManager.showMainWindowCalls, 1);
    QCOMPARE(view.mainWindowButton()->toolTip(), QStringLiteral("Switch to the main window"));
    QCOMPARE(view.readButton()->toolTip(), QStringLiteral("Read selected text"));
    QCOMPARE(view.readButton()->accessibleName(), QStringLiteral("Read selected text"));
    // The glyphs of the shortcut show whatever the setting.
    QCOMPARE(view.readButton()->shortcutCaps()->labels(), (QStringList { "Super", "E" }));
}

void MiniPlayerViewTest::idleHintFollowsTheHotKeySetting_data()
{
    QTest::addColumn<bool>("hotKey");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("caps");

    // The keys come last in the list of texts, one entry for each cap, so the two caps here are
    // "Super" and "E". With the shortcut off the hint closes with a full sentence and has no caps.
    QTest::newRow("shortcut on") << true
                                 << QStringList { "Ready when you are", "Highlight text in any app, then click Read",
                                        "or press", "Super", "E" }
                                 << 2;
    QTest::newRow("shortcut off") << false
                                  << QStringList { "Ready when you are",
                                         "Highlight text in any app, then click Read to start." }
                                  << 0;
}

void MiniPlayerViewTest::idleHintFollowsTheHotKeySetting()
{
    QFETCH(bool, hotKey);
    QFETCH(QStringList, texts);
    QFETCH(int, caps);

    // Makes a function that puts in default settings with only the hot key changed. The same
    // function serves before the view exists, as the fixture's callback, and later on the live
    // view.
    const auto withSetting = [](bool on) {
        return [on](Fixture& fixture) {
            DesktopAppSettings settings;
            settings.isGlobalSelectionHotKeyEnabled = on;
            fixture.rig.appState.replaceSettings(settings);
        };
    };
    Fixture fixture(ColorScheme::dark, withSetting(hotKey));
    QTRY_VERIFY(qobject_cast<MiniPlayerIdleContent*>(fixture.view->reader()->content()));
    // The pointer is kept across both changes of the setting below. That works only as long as the
    // hint changes inside this widget and the reader does not put a new one in its place.
    auto* idle = qobject_cast<MiniPlayerIdleContent*>(fixture.view->reader()->content());
    QCOMPARE(idle->shownTexts(), texts);
    QCOMPARE(idle->keyCaps().size(), qsizetype(caps));

    // Turning the setting over swaps the hint in place.
    withSetting(!hotKey)(fixture);
    // The other setting has the other number of caps: 2 become 0, and 0 become 2.
    QCOMPARE(idle->keyCaps().size(), qsizetype(caps == 0 ? 2 : 0));
    QVERIFY(idle->shownTexts() != texts);
    withSetting(hotKey)(fixture);
    QCOMPARE(idle->shownTexts(), texts);
}

void MiniPlayerViewTest::shortcutKeysAreTheDesktops_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QStringList>("keys");
    // With no word from the desktop the keys asked for are shown, so this row expects the same
    // caps as the next one.
    QTest::newRow("the desktop said nothing") << QString() << QStringList { "Super", "E" };
    QTest::newRow("the keys asked for") << QStringLiteral("Super+E") << QStringList { "Super", "E" };
    QTest::newRow("other keys") << QStringLiteral("Ctrl+Alt+R") << QStringList { "Ctrl", "Alt", "R" };
    // Here the plus sign is both separator and key. Splitting at each plus would leave "Ctrl" and
    // empty pieces, so the whole text is expected as a single cap.
    QTest::newRow("the plus key") << QStringLiteral("Ctrl++") << QStringList { "Ctrl++" };
}

// The Read capsule and the idle hint name the keys as the rest of the application does, and as
// the desktop does once its portal gave the shortcut keys of its own; they follow a later change.
void MiniPlayerViewTest::shortcutKeysAreTheDesktops()
{
    QFETCH(QString, trigger);
    QFETCH(QStringList, keys);
    // The text is set before the view is built and without the signal, so the view has to ask for
    // it at its start. The reference to the row's value holds because the callback runs inside
    // this constructor.
    Fixture fixture(ColorScheme::dark, [&trigger](Fixture& fixture) { fixture.trigger.description = trigger; });
    MiniPlayerView& view = *fixture.view;
    QTRY_VERIFY(qobject_cast<MiniPlayerIdleContent*>(view.reader()->content()));
    auto* idle = qobject_cast<MiniPlayerIdleContent*>(view.reader()->content());
    QCOMPARE(view.readButton()->shortcutCaps()->labels(), keys);
    // Compares the tail of the hint with the keys. For "Ctrl+Alt+R" the last three texts must be
    // "Ctrl", "Alt" and "R". The hint names keys only while the hot key is on, so this relies on
    // the rig starting with it on.
    QCOMPARE(idle->shownTexts().mid(idle->shownTexts().size() - keys.size()), keys);
    QCOMPARE(idle->keyCaps().size(), keys.size());
    // Every key shows in full inside the capsule.
    const QRect caps = view.readButton()->shortcutCaps()->geometry();
    QVERIFY(view.readButton()->rect().contains(caps));
    // Lying inside the button is not enough, as a squeezed row of caps would too. The row must
    // also have at least the width it asks for.
    QVERIFY(caps.width() >= view.readButton()->shortcutCaps()->sizeHint().width());

    // The signal reaches its listeners before set returns, so the new labels are checked at once,
    // without waiting.
    fixture.trigger.set(QStringLiteral("Meta+Shift+E"));
    const QStringList changed { "Meta", "Shift", "E" };
    QCOMPARE(view.readButton()->shortcutCaps()->labels(), changed);
    QCOMPARE(idle->shownTexts().mid(idle->shownTexts().size() - 3), changed);
    // An emptied text brings the default keys back, so the view must not hold on to the last keys
    // it was given.
    fixture.trigger.set(QString());
    QCOMPARE(view.readButton()->shortcutCaps()->labels(), (QStringList { "Super", "E" }));
}

void MiniPlayerViewTest::readActsOnThePressNotTheRelease_data()
{
    QTest::addColumn<QPointF>("where"); // as fractions of the button's width and height

    QTest::newRow("the middle") << QPointF(0.5, 0.5);
    // Beside the rounded ends: still the button's, still on the press.
    QTest::newRow("the top left corner") << QPointF(0, 0);
    QTest::newRow("the top right corner") << QPointF(1, 0);
    QTest::newRow("the bottom left corner") << QPointF(0, 1);
    QTest::newRow("the bottom right corner") << QPointF(1, 1);
}

void MiniPlayerViewTest::readActsOnThePressNotTheRelease()
{
    QFETCH(QPointF, where);

    Fixture fixture;
    fixture.rig.windowManager.workspace.activate(editor());
    // Through the window, which hands the press to whatever lies under the pointer.
    MiniPlayerReadButton* read = fixture.view->readButton();
    // A fraction of 1 would give the pixel just past the edge, so the point is held to the last
    // one inside. On a button 78 wide, 0.5 gives 39, and 1 gives 78, cut to 77.
    const QPoint inButton(qMin(int(where.x() * read->width()), read->width() - 1),
        qMin(int(where.y() * read->height()), read->height() - 1));
    const QPoint point = read->mapTo(fixture.view.get(), inButton);
    QTest::mousePress(fixture.view->windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(fixture.reads.size(), qsizetype(1));
    // The read is still open because the fixture holds its guard, so the flag must outlast the
    // press itself.
    QVERIFY(isCaptureInProgress);
    QTest::mouseRelease(fixture.view->windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(fixture.reads.size(), qsizetype(1));
    // The press never moves the panel.
    QVERIFY(fixture.moves.isEmpty());
    fixture.finishRead();
    QVERIFY(!isCaptureInProgress);

    // Another button does nothing.
    fixture.pressRead(Qt::RightButton);
    fixture.releaseRead(Qt::RightButton);
    // The first read has ended by now, so no running capture can be what stops the right button.
    // The count stays at 1 because of the button alone.
    QCOMPARE(fixture.reads.size(), qsizetype(1));
}

void MiniPlayerViewTest::readIsIgnoredWhileACaptureRuns_data()
{
    QTest::addColumn<bool>("startedElsewhere");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("reads");

    // In this row the first press itself starts the capture that turns the second away. In the
    // other two rows a guard begun outside the view turns all presses away.
    QTest::newRow("two quick presses: one capture") << false << 2 << 1;
    QTest::newRow("a capture of the shortcut runs: none") << true << 1 << 0;
    QTest::newRow("three presses while the shortcut's capture runs: none") << true << 3 << 0;
}

void MiniPlayerViewTest::readIsIgnoredWhileACaptureRuns()
{
    QFETCH(bool, startedElsewhere);
    QFETCH(int, presses);
    QFETCH(int, reads);

    Fixture fixture;
    // Plays the part of the shortcut's capture by setting the shared flag without going through
    // the view. It stays empty in the first row.
    std::optional<CaptureInProgressGuard> elsewhere;
    if (startedElsewhere)
        elsewhere = CaptureInProgressGuard::begin();
    for (int press = 0; press < presses; ++press) {
        fixture.pressRead();
        fixture.releaseRead();
    }
    QCOMPARE(fixture.reads.size(), qsizetype(reads));

    // Once the running capture ends, Read works again at once.
    if (elsewhere)
        elsewhere->end();
    else
        fixture.finishRead();
    // This is 1 in the first row and 0 in the others. One more press must add exactly one read,
    // which shows that the ignored presses were dropped and not saved up.
    const qsizetype before = fixture.reads.size();
    fixture.pressRead();
    QCOMPARE(fixture.reads.size(), before + 1);
    // Ends the newest record, because in the first row the oldest one has already ended.
    fixture.reads.last().capture->end();

    // The accessibility press reads too, under the same guard.
    fixture.view->readButton()->click();
    // The second click comes while the first click's read is still open and must add nothing.
    // After the press above and these two clicks the count is therefore two higher, not three.
    fixture.view->readButton()->click();
    QCOMPARE(fixture.reads.size(), before + 2);
    fixture.reads.last().capture->end();
}

void MiniPlayerViewTest::readPassesTheApplicationTrackedAtThePress_data()
{
    QTest::addColumn<QList<RunningApplication>>("activated");
    QTest::addColumn<std::optional<RunningApplication>>("expected");

    QTest::newRow("none became active") << QList<RunningApplication> {} << std::optional<RunningApplication>();
    QTest::newRow("the editor") << QList<RunningApplication> { editor() } << std::optional(editor());
    // The order of the list matters: the browser is activated after the editor, so the browser is
    // what Read must pass on.
    QTest::newRow("the last of two") << QList<RunningApplication> { editor(), browser() } << std::optional(browser());
}

void MiniPlayerViewTest::readPassesTheApplicationTrackedAtThePress()
{
    QFETCH(QList<RunningApplication>, activated);
    QFETCH(std::optional<RunningApplication>, expected);

    Fixture fixture;
    for (const RunningApplication& application : activated)
        fixture.rig.windowManager.workspace.activate(application);
    fixture.pressRead();
    // What becomes active after the press does not change what is read.
    fixture.rig.windowManager.workspace.activate(FakeWorkspaceMonitor::application(503, QStringLiteral("org.other")));
    // The count and the application are looked at only after a third application came to the
    // front. A view that left the lookup until later would show up here.
    QCOMPARE(fixture.reads.size(), qsizetype(1));
    QCOMPARE(fixture.reads.first().application, expected);
    fixture.finishRead();
}

// Whether a message is set decides on the badge, and its text decides on the bubble. The middle
// row keeps the two apart.
void MiniPlayerViewTest::errorBadge_data()
{
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<QString>("bubble"); // "-": none on hover

    QTest::newRow("no message: no badge") << std::optional<QString>() << false << "-";
    QTest::newRow("an empty message: a badge without a bubble") << std::optional(QString()) << true << "-";
    QTest::newRow("a message: badge and bubble")
        << std::optional(QStringLiteral("No selected text was available. Select text in another app, then try again."))
        << true << "No selected text was available. Select text in another app, then try again.";
}

void MiniPlayerViewTest::errorBadge()
{
    QFETCH(std::optional<QString>, message);
    QFETCH(bool, badge);
    QFETCH(QString, bubble);

    Fixture fixture;
    // Measured before the message is set, as the check further down needs the width the text had
    // without a badge.
    const int nowPlayingWidth = fixture.view->nowPlayingText()->width();
    fixture.rig.appState.setLastErrorMessage(message);
    // Lets pending layout work run before the badge's size and place are read.
    QApplication::processEvents();
    MiniPlayerErrorBadge* shown = fixture.view->errorBadge();
    QCOMPARE(shown != nullptr, badge);
    if (!shown)
        return;
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->size(), QSize(44, 44));
    // Between what is playing and the transport, which leaves less room to the text.
    const int badgeX = shown->mapTo(fixture.view.get(), QPoint(0, 0)).x();
    QVERIFY(badgeX > fixture.view->nowPlayingText()->mapTo(fixture.view.get(), QPoint(0, 0)).x());
    QVERIFY(badgeX < fixture.view->transport()->mapTo(fixture.view.get(), QPoint(0, 0)).x());
    // The text column shrinks only when the bar has been laid out again, hence the wait.
    QTRY_VERIFY(fixture.view->nowPlayingText()->width() < nowPlayingWidth);
    QVERIFY(shown->toolTip().isEmpty());

    fixture.hover(shown->anchor());
    // A dash stands for no bubble, so rows with and without one go through the same comparison.
    QCOMPARE(fixture.bubble() ? fixture.bubble()->message() : QStringLiteral("-"), bubble);
}

void MiniPlayerViewTest::theTitleKeepsItsRoom_data()
{
    QTest::addColumn<bool>("badge");
    QTest::newRow("no message") << false;
    QTest::newRow("with the error badge") << true;
}

// The bar's other items keep their designed widths, the Read capsule too, so the title gets all
// that is left: 446 less 12 and 5 of padding, 14 between the items, the badge, the transport, the
// speed (44), 6, Read, 6 and the main-window button (32).
void MiniPlayerViewTest::theTitleKeepsItsRoom()
{
    QFETCH(bool, badge);

    Fixture fixture;
    MiniPlayerView& view = *fixture.view;
    // Needs a loaded item, so that the column holds a title and not the text for nothing playing.
    // The message comes after this step, since playback that starts clears it.
    QVERIFY(fixture.rig.driveTo(State::ready, fixture.rig.makeItem()));
    if (badge)
        fixture.rig.appState.setLastErrorMessage(QStringLiteral("The network connection was lost."));
    QApplication::processEvents();
    QCOMPARE(view.errorBadge() != nullptr, badge);

    // Padding 13, the 20-point glyph, 6, the two 15-point glyphs of the keys a point apart (the
    // Super key as its compact glyph, as ⌘ would be), 13: about 78 points.
    const QFontMetrics keys(UiFont::system(15));
    // Only the two glyphs depend on the font and are measured. The fixed parts come to 13 + 20 + 6
    // + 1 + 13 = 53, which leaves the glyphs 27 points under the limit of 80 checked next.
    const int designedRead = 13 + 20 + 6 + keys.horizontalAdvance(QStringLiteral("\u2756")) + 1
        + keys.horizontalAdvance(QStringLiteral("E")) + 13;
    // Guards the test's own numbers: with a wider font the room worked out below would no longer
    // match the design.
    QVERIFY2(designedRead <= 80, qPrintable(QString::number(designedRead)));
    QVERIFY2(view.readButton()->width() <= designedRead + 1,
        qPrintable(QStringLiteral("%1 > %2").arg(view.readButton()->width()).arg(designedRead)));
    // Speed, Read and the main-window button count as one item here, as they have their own gaps
    // of 6. Text, transport and that group make 3 items with two gaps of 14; the badge makes it 4
    // with three.
    const int items = badge ? 4 : 3;
    // Without the badge this is 446 - 17 - 28 - 88 = 313, less the transport and Read. With it the
    // badge's 44 and one more gap of 14 go off too, leaving 255. The difference of 58 is the one
    // between 107 and 49 points.
    const int left = 446 - 12 - 5 - 14 * (items - 1) - (badge ? 44 : 0) - view.transport()->width() - 44 - 6
        - designedRead - 6 - 32;
    QVERIFY2(view.nowPlayingText()->width() >= left - 1,
        qPrintable(QStringLiteral("%1 < %2").arg(view.nowPlayingText()->width()).arg(left)));
    // At the panel's size the column has the design's room: about 107 points, 49 beside the badge.
    const int pinned = badge ? 47 : 105;
    // The floor is two points under the design's value in both cases. Unlike the check above it
    // does not move with the transport's width, so a transport that grew would fail here.
    QVERIFY2(view.nowPlayingText()->width() >= pinned,
        qPrintable(QStringLiteral("%1 < %2").arg(view.nowPlayingText()->width()).arg(pinned)));
}

void MiniPlayerViewTest::whatIsPlayingReadsAtThePanelsSize_data()
{
    QTest::addColumn<QString>("title"); // empty: nothing playing
    QTest::addColumn<bool>("badge");
    QTest::newRow("nothing playing") << QString() << false;
    QTest::newRow("a title of twelve characters") << QStringLiteral("Harbour news") << false;
    QTest::newRow("the application's name beside the error badge") << QStringLiteral("gedit") << true;
    QTest::newRow("nothing playing beside the error badge") << QString() << true;
}

// The column reads whole at the panel's size: "Nothing playing" on up to two lines, broken between
// its words; a title of about twelve characters and the clocks while playing, the source label
// giving way first; beside the error badge the name of the application a capture came from.
void MiniPlayerViewTest::whatIsPlayingReadsAtThePanelsSize()
{
    QFETCH(QString, title);
    QFETCH(bool, badge);

    Fixture fixture;
    MiniPlayerView& view = *fixture.view;
    if (!title.isEmpty()) {
        // The item counts as selected text, so its source label competes with the clocks for the
        // line under the title.
        LibraryItem item = fixture.rig.makeItem(Source::selectedText);
        item.title = title;
        QVERIFY(fixture.rig.driveTo(State::playing, item));
        // Moves playback off its start, so that the clocks are checked during a reading.
        fixture.rig.engine->advance(1.2);
    }
    if (badge)
        fixture.rig.appState.setLastErrorMessage(QStringLiteral("The network connection was lost."));
    QApplication::processEvents();
    QCOMPARE(view.errorBadge() != nullptr, badge);
    NowPlayingText& text = *view.nowPlayingText();

    if (title.isEmpty()) {
        ElidedLabel* empty = text.emptyLabel();
        QVERIFY(empty->isVisible());
        QVERIFY(empty->shownLines().size() <= 2);
        // Never broken inside a word: a line holds whole words, or ends shortened.
        const QStringList words { QStringLiteral("Nothing"), QStringLiteral("playing") };
        for (const QString& line : empty->shownLines()) {
            // A line that ends in an ellipsis may have its last word cut and is let through. Any
            // other line must consist of whole words, so a line holding only "Noth" fails.
            if (!line.trimmed().endsWith(QChar(0x2026))) {
                for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
                    QVERIFY2(words.contains(word), qPrintable(empty->shownLines().join(u'|')));
            }
        }
        // The label must be as tall as its text needs when wrapped at this width. Otherwise a
        // second line would be there but cut off.
        QVERIFY2(
            empty->height() >= empty->heightForWidth(empty->width()), qPrintable(QString::number(empty->height())));
        // Beside the badge the column is too narrow to promise the full text, so only the rule
        // about whole words holds there.
        if (badge)
            return;
        QVERIFY2(!empty->isElided(), qPrintable(empty->shownLines().join(u'|')));
        // Joining the lines with a space gives the same text whether the label used one line or
        // two.
        QCOMPARE(empty->shownLines().join(u' ').simplified(), QStringLiteral("Nothing playing"));
        return;
    }
    ElidedLabel* shownTitle = text.titleLabel();
    QVERIFY2(!shownTitle->isElided(),
        qPrintable(QStringLiteral("%1 in %2").arg(shownTitle->shownLines().join(u'|')).arg(shownTitle->width())));
    // The expected clocks come from the same helper functions and the same model, so this checks
    // that they are shown whole and not how they are worked out. The next line makes sure that the
    // helper gave a real time.
    const QString clocks = nowPlayingClocks(playbackFraction(fixture.rig.model), fixture.rig.model.estimatedDuration());
    QVERIFY(clocks.startsWith(QStringLiteral("0:0")));
    if (!badge) {
        const QString line = text.timeLineLabel()->shownText();
        // Only the end of the line is compared. The source label stands before the clocks and may
        // be shortened, while the clocks may not.
        QVERIFY2(line.endsWith(clocks), qPrintable(QStringLiteral("%1 in %2").arg(line).arg(text.width())));
    }
}

void MiniPlayerViewTest::pressingTheBadgeDismissesTheMessage()
{
    Fixture fixture;
    fixture.rig.appState.setLastErrorMessage(QStringLiteral("Something went wrong. Please try again."));
    MiniPlayerErrorBadge* badge = fixture.view->errorBadge();
    QVERIFY(badge);
    // The bubble is opened first, so that the press has both a badge and a bubble to take away.
    fixture.hover(badge->anchor());
    QVERIFY(fixture.bubble());
    // The point is the middle of the 44 by 44 badge. The message must already be gone before any
    // release, because the badge acts on the press.
    QTest::mousePress(badge->anchor(), Qt::LeftButton, {}, QPoint(22, 22));
    QCOMPARE(fixture.rig.appState.lastErrorMessage(), std::nullopt);
    QVERIFY(!fixture.view->errorBadge());
    QVERIFY(!fixture.bubble());
    QTest::mouseRelease(badge->anchor(), Qt::LeftButton, {}, QPoint(22, 22));
    // The press stayed with the badge.
    QVERIFY(fixture.moves.isEmpty());
}

void MiniPlayerViewTest::theBubbleClosesWhenTheBadgeGoes()
{
    Fixture fixture;
    fixture.rig.appState.setLastErrorMessage(QStringLiteral("The network connection was lost."));
    MiniPlayerErrorBadge* badge = fixture.view->errorBadge();
    fixture.hover(badge->anchor());
    // A guarded pointer, which Qt sets to null when the bubble is destroyed. The last check can
    // then ask about it even if the bubble no longer exists.
    QPointer<ErrorPopoverContent> bubble = fixture.bubble();
    QVERIFY(bubble);
    // Replaced elsewhere: the open bubble shows the new text.
    fixture.rig.appState.setLastErrorMessage(QStringLiteral("Sign in to keep listening."));
    // The same object must still be there: new text goes into the open bubble and no second one
    // replaces it.
    QCOMPARE(fixture.bubble(), bubble.data());
    QCOMPARE(bubble->message(), QStringLiteral("Sign in to keep listening."));
    // Cleared elsewhere (playback started): badge and bubble go together.
    fixture.rig.appState.setLastErrorMessage(std::nullopt);
    QVERIFY(!fixture.view->errorBadge());
    // Passes whether the bubble was destroyed at once or is only hidden so far.
    QVERIFY(!bubble || !bubble->isVisible());
}

void MiniPlayerViewTest::badgeIsOneAccessibleButton()
{
    Fixture fixture;
    fixture.rig.appState.setLastErrorMessage(QStringLiteral("The network connection was lost."));
    MiniPlayerErrorBadge* badge = fixture.view->errorBadge();
    // Asks for the badge itself and not for its anchor, since assistive tools must find the role,
    // the name and the message on one element.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(badge);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Error"));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("The network connection was lost."));
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("Dismisses the message."));
    // Inner parts must not appear as children, or a screen reader would come across the same
    // message more than once.
    QCOMPARE(accessible->childCount(), 0);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    QVERIFY(actions);
    // The accessible press has to do the same as a pointer press, which is to clear the message in
    // the application's state.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(fixture.rig.appState.lastErrorMessage(), std::nullopt);
}

void MiniPlayerViewTest::signInPromptReactsToChangesOnly_data()
{
    QTest::addColumn<int>("atAppearance");
    QTest::addColumn<QList<int>>("announced");
    QTest::addColumn<QStringList>("calls");

    const QStringList once { "open sign-in", "activate" };
    QTest::newRow("a value found at appearance opens nothing") << 3 << QList<int> {} << QStringList {};
    QTest::newRow("0 to 1 opens and activates") << 0 << QList<int> { 1 } << once;
    // The two calls are expected once for each increase, so going to 1 and then to 2 gives four
    // calls.
    QTest::newRow("each increase opens again") << 0 << QList<int> { 1, 2 } << once + once;
    QTest::newRow("the same value announced again opens nothing") << 2 << QList<int> { 2, 2 } << QStringList {};
    QTest::newRow("back to 0 opens nothing") << 1 << QList<int> { 0 } << QStringList {};
}

void MiniPlayerViewTest::signInPromptReactsToChangesOnly()
{
    QFETCH(int, atAppearance);
    QFETCH(QList<int>, announced);
    QFETCH(QStringList, calls);

    // The count is set before the view exists, so the view has to take it as its starting point
    // and not as a request.
    Fixture fixture(ColorScheme::dark, [&](Fixture& made) { made.rig.appState.setSignInPromptRequest(atAppearance); });
    // Looked at before anything is announced. With a starting count of 3, a view that compared
    // against zero would already have opened the sign-in here.
    QVERIFY(fixture.opener.calls.isEmpty());
    for (int value : announced)
        fixture.rig.appState.setSignInPromptRequest(value);
    // The order counts too: the sign-in window is opened before the application is activated.
    QCOMPARE(fixture.opener.calls, calls);
}

void MiniPlayerViewTest::switchToTheMainWindow_data()
{
    QTest::addColumn<bool>("hasMainWindow");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("the window manager brings it back") << true << QStringList {};
    QTest::newRow("none exists: a new one opens") << false << QStringList { "open main" };
}

void MiniPlayerViewTest::switchToTheMainWindow()
{
    QFETCH(bool, hasMainWindow);
    QFETCH(QStringList, calls);

    Fixture fixture;
    // Changed when the view already exists, so the answer has to be found at the click and not
    // remembered from the start.
    fixture.rig.windowManager.hasMainWindow = hasMainWindow;
    QTest::mouseClick(fixture.view->mainWindowButton(), Qt::LeftButton);
    // The window manager is asked once in both rows. The opener comes in only when there is no
    // main window to bring back.
    QCOMPARE(fixture.rig.windowManager.showMainWindowCalls, 1);
    QCOMPARE(fixture.opener.calls, calls);
}

void MiniPlayerViewTest::theBarsBackgroundMovesThePanel()
{
    Fixture fixture;
    MiniPlayerView& view = *fixture.view;
    // Over the text of what is playing, and between the controls: both the bar's background.
    const QPoint overText = view.nowPlayingText()->mapTo(&view, view.nowPlayingText()->rect().center());
    // Three points left of Read's edge is inside the gap of 6 between the speed button and Read,
    // and 22 down is half of Read's height of 44.
    const QPoint gap = view.readButton()->mapTo(&view, QPoint(-3, 22));
    for (const QPoint& point : { overText, gap }) {
        // Finds the widget that a press at this point would reach. For the point over the text it
        // must still be the drag area, so the label may not catch the mouse.
        QWidget* target = view.childAt(point);
        QCOMPARE(target, static_cast<QWidget*>(view.dragArea()));
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFrom(&view, point));
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(&view, point));
    }
    // Two presses give two moves, and the releases add none. The recorded point is in screen
    // coordinates, as the next line compares it.
    QCOMPARE(fixture.moves.size(), qsizetype(2));
    QCOMPARE(fixture.moves[0], view.mapToGlobal(overText));

    // A control keeps its press.
    const QPoint onRead = view.readButton()->mapTo(&view, view.readButton()->rect().center());
    QCOMPARE(view.childAt(onRead), static_cast<QWidget*>(view.readButton()->overlay()));
    fixture.pressRead();
    fixture.releaseRead();
    QCOMPARE(fixture.moves.size(), qsizetype(2));
    fixture.finishRead();
}

void MiniPlayerViewTest::readerStyleFollowsSettingsAndScheme_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("backing");

    QTest::newRow("light") << ColorScheme::light << QColor::fromRgbF(0, 0, 0, 0.82) << QColor::fromRgbF(0, 0, 0, 0.28);
    QTest::newRow("dark") << ColorScheme::dark << QColor::fromRgbF(1, 1, 1, 0.9) << Palette::darkLineBacking();
}

void MiniPlayerViewTest::readerStyleFollowsSettingsAndScheme()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(QColor, text);
    QFETCH(QColor, backing);

    Fixture fixture(scheme);
    // A reference to the reader's own options. After a change of settings the test asks the reader
    // for its options afresh and does not rely on this one.
    const PlaybackReader::Options& options = fixture.view->reader()->options();
    // Text only, whatever the reading; no find; the bottom edge fades; the jump button's colours.
    QVERIFY(!options.pages);
    QVERIFY(!options.isSearchable);
    QVERIFY(options.fadesBottomEdge);
    QCOMPARE(options.bottomInset, 0.0);
    QCOMPARE(options.jumpButton, MiniPlayerView::jumpButtonStyle(scheme));
    QCOMPARE(options.jumpButton.foreground, text);
    QCOMPARE(options.jumpButton.plate, QColor::fromRgbF(0, 0, 0, 0.62));
    QCOMPARE(options.jumpButton.plateBorder, QColor::fromRgbF(1, 1, 1, 0.24));
    const ReaderStyle style = options.style;
    QCOMPARE(style.textColor, text);
    // Has to come before the next line, which reads the value inside. A failed QVERIFY returns
    // from the test, so an empty backing is never read.
    QVERIFY(style.lineBacking);
    QCOMPARE(*style.lineBacking, (ReaderStyle::LineBacking { backing, 8, 4, 8 }));
    QCOMPARE(style.highlightColor, Palette::accent());
    QCOMPARE(style.highlightedTextColor, Palette::onAccentInk());
    QCOMPARE(style.lineSpacing, 7.0);
    QCOMPARE(style.paragraphSpacing, 10.0);
    QCOMPARE(style.insets, QSizeF(10, 6));
    QCOMPARE(style.bottomOverscroll, 34.0);

    // A new reader font restyles the reader.
    DesktopAppSettings settings;
    settings.readerFontFamily = DesktopReaderFontFamily::monospaced;
    settings.readerFontSize = 21;
    fixture.rig.appState.replaceSettings(settings);
    // Checked directly after the settings are replaced, so the new font must be in place when that
    // call returns.
    QCOMPARE(fixture.view->reader()->options().style.font, readerFont(DesktopReaderFontFamily::monospaced, 21));
    // Following is the setting's.
    settings.followPlayback = !settings.followPlayback;
    fixture.rig.appState.replaceSettings(settings);
    // The test flips the setting instead of writing a fixed value, so it does not depend on the
    // default, and a reader that ignored the change would fail.
    QCOMPARE(fixture.view->reader()->followsPlayback(), settings.followPlayback);
}

void MiniPlayerViewTest::theReadingShowsAsTextWithTheSpokenWord()
{
    Fixture fixture;
    MiniPlayerView& view = *fixture.view;
    // The item is first held in preparation, where the reader can only show a spinner. Going on to
    // playing then proves that the same view changes over to the text.
    QVERIFY(fixture.rig.driveTo(State::preparing, fixture.rig.makeItem()));
    QTRY_COMPARE(view.reader()->choice(), std::optional(Choice::spinner));
    QVERIFY(fixture.rig.driveTo(State::playing, fixture.rig.makeItem()));
    QTRY_COMPARE(view.reader()->choice(), std::optional(Choice::text));
    QVERIFY(view.transport()->playPauseButton()->isEnabled());
    fixture.rig.engine->advance(1.2);
    // The model names a spoken word only once playback has moved on. Waiting for it keeps the
    // comparison with the reader from passing on two empty ranges.
    QTRY_VERIFY(fixture.rig.model.spokenRange().has_value());
    ReaderController* text = view.reader()->textReader();
    QVERIFY(text);
    QTRY_COMPARE(text->spokenRange(), fixture.rig.model.spokenRange());
    // The shown text must be as long as the document, because the spoken range counts positions in
    // the document and would mark the wrong words if the lengths differed.
    QCOMPARE(text->textView()->surface().length(), fixture.rig.model.document()->length);
    QCOMPARE(text->textView()->style(), view.reader()->options().style);
    // Text only: no find bar, no scroll bar.
    QVERIFY(!text->isFindBarVisible());
    QCOMPARE(text->textView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void MiniPlayerViewTest::contentFactoryFillsThePanel()
{
    PlayerTestRig rig;
    RecordingWindowOpener opener;
    // The last argument, where the fixture passes its recorder, is left empty here, so this view
    // has no capture flow to start.
    const auto factory = MiniPlayerView::contentFactory(
        MiniPlayerEnvironment::from(rig.appState, rig.windowManager, rig.appIcons, &opener, {}));
    // Declared after the rig and the opener and so destroyed before them. The view is the panel's
    // child and goes with it, while what its environment refers to still exists.
    QWidget panel;
    QWidget* content = factory(&panel);
    QVERIFY(qobject_cast<MiniPlayerView*>(content));
    QCOMPARE(content->parentWidget(), &panel);
    // Without a capture flow, a press on Read starts nothing and leaves no capture running.
    auto* view = static_cast<MiniPlayerView*>(content);
    // Calls the action behind Read directly. It must cope with the empty flow, and no guard may be
    // left holding the flag, or cleanup would fail.
    view->readSelectedText();
    QVERIFY(!isCaptureInProgress);
}

// Both ShortcutTrigger and the test class use Q_OBJECT in a source file and not in a header, so
// the generated moc code has to be included below, after their definitions.
QTEST_MAIN(MiniPlayerViewTest)
#include "tst_miniplayerview.moc"
