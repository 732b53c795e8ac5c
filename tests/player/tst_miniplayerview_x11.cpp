/*
 * Drives the mini player panel with X11 pointer and key input from xdotool and checks which window
 * holds the focus afterwards. init() activates an editor window before each test; a test then
 * builds a Session on its stack and calls showPanel(), which wires the view to the rig and puts
 * the panel at a known point. Input goes through the X server because synthetic Qt events would
 * bypass the window manager, whose focus decisions are what is tested. Before checking that the
 * focus stayed put, the tests sync with the window manager, or the check could run ahead of a
 * focus change still on its way.
 */
#include "PlayerTestRig.h"
#include "X11TestWindows.h"
#include "app/CaptureInProgressGuard.h"
#include "player/ChromeButton.h"
#include "player/MiniPlayerReadButton.h"
#include "player/MiniPlayerView.h"
#include "player/NowPlayingText.h"
#include "player/PlayerTransport.h"
#include "windows/MiniPlayerPanelController.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <QTest>

#include <memory>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// With --sync, xdotool returns only once the window is active, so callers can go straight on to
// what depends on the focus.
bool activate(unsigned long window)
{
    return xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window) });
}

// Takes screen coordinates in X pixels. Callers pass Qt's mapToGlobal() results, which match those
// pixels when the scale factor is 1.
bool pointerTo(QPoint point)
{
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
        QString::number(point.y()) });
}

} // namespace

// The mini player in its real panel, beside another application's window that has the focus.
class MiniPlayerViewX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void readingOnThePressLeavesTheOtherWindowFocused();
    void theBarDragsThePanelWithoutTakingTheFocus();
    void aClickOnPlayLeavesTheEditorItsKeys();
    void spaceWorksInThePanelThatTookTheMainWindowsPlace();

private:
    // Members are destroyed in reverse order: the controller goes first, while the rig, the opener
    // and the read counter that its view's environment refers to are still alive. Keep the
    // controller declared after them.
    struct Session {
        PlayerTestRig rig;
        RecordingWindowOpener opener;
        int reads = 0;
        // Holds the guard handed over by a read, which keeps the capture in progress until the
        // test resets this or the session ends.
        std::unique_ptr<CaptureInProgressGuard> capture;
        std::unique_ptr<MiniPlayerPanelController> controller;
        // Not owned: found inside the panel, so it is valid only while the controller lives.
        MiniPlayerView* view = nullptr;
    };
    // Shows the panel at `origin` while the editor keeps the focus.
    bool showPanel(Session& session, QPoint origin);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives in a temporary directory, so a panel frame saved by a test reaches neither the next
    // test nor the user's own settings.
    std::unique_ptr<QSettings> m_frameStore;
    std::unique_ptr<X11TestWindow> m_editor;
};

void MiniPlayerViewX11Test::initTestCase()
{
    // A skip in initTestCase() skips the whole test class, so a run without X11 reports a skip,
    // not failures.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X11 display with a window manager (run inside scripts/test-session.sh).");
    if (!hasXdotool())
        QSKIP("Needs xdotool (scripts/install-deps.sh).");
}

void MiniPlayerViewX11Test::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_frameStore = std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    m_editor = std::make_unique<X11TestWindow>();
    QVERIFY(m_editor->start(QStringLiteral("lectoria-editor"), QStringLiteral("LectoriaEditor")));
    QVERIFY(activate(m_editor->window()));
}

// Runs after the test function has returned, so its Session is already gone. A capture still in
// progress here would have outlived its guard and would leak into the next test.
void MiniPlayerViewX11Test::cleanup()
{
    m_editor.reset();
    QVERIFY(!isCaptureInProgress);
}

// Returns false if the view is not found in the panel, the panel is not exposed, or it does not
// reach the origin within five seconds.
bool MiniPlayerViewX11Test::showPanel(Session& session, QPoint origin)
{
    // The stored frame is how the wanted origin reaches the controller, so it has to be written
    // before placePanel() runs.
    m_frameStore->setValue(MiniPlayerPanelController::frameKey, QRect(origin, MiniPlayerPanelController::panelSize));
    // The read callback keeps a reference to the session and is used long after this method
    // returns, so the session must stay at the same address while the controller exists.
    MiniPlayerEnvironment environment
        = MiniPlayerEnvironment::from(session.rig.appState, session.rig.windowManager, session.rig.appIcons,
            &session.opener, [&session](std::optional<RunningApplication>, CaptureInProgressGuard capture) {
                ++session.reads;
                session.capture = std::make_unique<CaptureInProgressGuard>(std::move(capture));
            });
    session.controller = std::make_unique<MiniPlayerPanelController>(
        MiniPlayerView::contentFactory(environment), [] {}, m_frameStore.get());
    session.view = session.controller->panelWidget()->findChild<MiniPlayerView*>();
    if (!session.view)
        return false;
    session.controller->placePanel();
    session.controller->orderFront();
    QWidget* panel = session.controller->panelWidget();
    if (!QTest::qWaitForWindowExposed(panel) || !X11Probe::syncWithWindowManager())
        return false;
    // The window manager places the window asynchronously and may move it more than once, hence a
    // wait and not a single comparison.
    return QTest::qWaitFor([&] { return panel->frameGeometry().topLeft() == origin; }, 5000);
}

void MiniPlayerViewX11Test::readingOnThePressLeavesTheOtherWindowFocused()
{
    Session session;
    QVERIFY(showPanel(session, QPoint(220, 180)));
    // The baseline: without it, the same check after the press could not show that the focus was
    // left alone.
    QCOMPARE(X11Probe::activeWindow(), m_editor->window());

    MiniPlayerReadButton* read = session.view->readButton();
    QVERIFY(pointerTo(read->mapToGlobal(read->rect().center())));
    QVERIFY(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }));
    // The press alone reads: the button is not waiting for the release.
    QTRY_COMPARE(session.reads, 1);
    QVERIFY(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }));
    QVERIFY(X11Probe::syncWithWindowManager());
    // Handles whatever the release queued, so that a second read would already be counted in the
    // next line.
    QCoreApplication::processEvents();
    QCOMPARE(session.reads, 1);
    QCOMPARE(X11Probe::activeWindow(), m_editor->window());
    // Qt's own view of the same fact: no window of this process has the keyboard focus.
    QVERIFY(!QGuiApplication::focusWindow());
    // Nor did the press move the panel.
    QCOMPARE(session.controller->panelWidget()->frameGeometry().topLeft(), QPoint(220, 180));
    session.capture.reset();
}

void MiniPlayerViewX11Test::theBarDragsThePanelWithoutTakingTheFocus()
{
    Session session;
    QVERIFY(showPanel(session, QPoint(200, 200)));

    NowPlayingText* nowPlaying = session.view->nowPlayingText();
    // Taken once, before the press. Mapping the centre again inside the loop would follow the
    // moving panel and change the distance dragged.
    const QPoint start = nowPlaying->mapToGlobal(nowPlaying->rect().center());
    QVERIFY(pointerTo(start));
    QVERIFY(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }));
    // The last step is 25 * 4 = 100 across and 15 * 4 = 60 down, which takes the panel from (200,
    // 200) to (300, 260). Intermediate steps give the drag several moves, as a hand would.
    for (int step = 1; step <= 4; ++step)
        QVERIFY(pointerTo(start + QPoint(25 * step, 15 * step)));
    QVERIFY(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }));
    QWidget* panel = session.controller->panelWidget();
    QTRY_COMPARE(panel->frameGeometry().topLeft(), QPoint(300, 260));
    QVERIFY(X11Probe::syncWithWindowManager());
    QCOMPARE(X11Probe::activeWindow(), m_editor->window());
    QCOMPARE(session.reads, 0);
}

// A click on Play, like Read, acts at once and leaves the editor its keyboard: the next keys, Space
// among them, are the editor's, never the panel's.
void MiniPlayerViewX11Test::aClickOnPlayLeavesTheEditorItsKeys()
{
    Session session;
    // Paused with an item loaded, so that a click on Play shows as a change to playing.
    QVERIFY(session.rig.driveTo(PlaybackModel::State::paused, session.rig.makeItem()));
    QVERIFY(showPanel(session, QPoint(220, 180)));
    QCOMPARE(X11Probe::activeWindow(), m_editor->window());
    const auto state = [&] { return session.rig.model.state(); };

    QWidget* play = session.view->transport()->playPauseButton();
    QVERIFY(pointerTo(play->mapToGlobal(play->rect().center())));
    QVERIFY(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    QTRY_COMPARE(state(), PlaybackModel::State::playing);
    QVERIFY(X11Probe::syncWithWindowManager());
    QCoreApplication::processEvents();
    QCOMPARE(X11Probe::activeWindow(), m_editor->window());
    QVERIFY(!session.controller->panelWidget()->isActiveWindow());

    // Sent to whichever window has the focus. Playback is running by now, so an unchanged state
    // shows that the key did not work the panel's Play button.
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("space") }));
    QVERIFY(X11Probe::syncWithWindowManager());
    QCoreApplication::processEvents();
    QCOMPARE(state(), PlaybackModel::State::playing);

    MiniPlayerReadButton* read = session.view->readButton();
    QVERIFY(pointerTo(read->mapToGlobal(read->rect().center())));
    QVERIFY(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    QTRY_COMPARE(session.reads, 1);
    QVERIFY(X11Probe::syncWithWindowManager());
    QCoreApplication::processEvents();
    QCOMPARE(X11Probe::activeWindow(), m_editor->window());
    session.capture.reset();
}

// The user was in a window of Lectoria (the main window turning into the panel): the keyboard goes
// to the panel with it, and Space works there at once.
void MiniPlayerViewX11Test::spaceWorksInThePanelThatTookTheMainWindowsPlace()
{
    // A plain widget will do: the test only needs an active window that belongs to this process.
    // It takes the focus from the editor that init() activated.
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Lectoria"));
    mainWindow.resize(400, 300);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    QVERIFY(activate(mainWindow.winId()));
    // The window manager has already switched, but Qt learns of it from an event, so this has to
    // wait.
    QTRY_VERIFY(mainWindow.isActiveWindow());

    Session session;
    QVERIFY(session.rig.driveTo(PlaybackModel::State::paused, session.rig.makeItem()));
    QVERIFY(showPanel(session, QPoint(420, 320)));
    // Hidden only once the panel is up, so that the focus has a window of the same application to
    // go to.
    mainWindow.hide();
    QTRY_VERIFY(session.controller->panelWidget()->isActiveWindow());
    QCOMPARE(X11Probe::activeWindow(), session.controller->panelWidget()->winId());
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("space") }));
    QTRY_COMPARE(session.rig.model.state(), PlaybackModel::State::playing);
}

QTEST_MAIN(MiniPlayerViewX11Test)
#include "tst_miniplayerview_x11.moc"
