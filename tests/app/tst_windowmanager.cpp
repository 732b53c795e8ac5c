/*
 * Drives WindowManager through showing, hiding and morphing between a main window and the mini
 * player panel, with bare QWindows for both. A Fixture holds the manager, a faked workspace, the
 * settings read through a callback and a factory that supplies a FakePanelController. The tests
 * call the manager, then compare window state and the controller's counters. The order of calls
 * decides the path: a main window registered before showMiniPlayer is morphed into the panel,
 * while a panel put up first stands alone and has no frame to morph back to.
 */
#include "app/WindowManager.h"

#include "FakeWorkspaceMonitor.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace lectoria;
using test::FakeWorkspaceMonitor;

namespace {

// A panel controller over a bare window, counting what the window manager asks of it.
class FakePanelController final : public AbstractMiniPlayerPanelController {
public:
    // Keeps the manager's callback for close(). create() makes the native window at once, so the
    // panel has a geometry to report before it is first shown.
    explicit FakePanelController(std::function<void()> onClose)
        : m_onClose(std::move(onClose))
        , m_panel(std::make_unique<QWindow>())
    {
        m_panel->setFlags(Qt::Tool | Qt::FramelessWindowHint);
        m_panel->setGeometry(QRect(QPoint(120, 90), QSize(470, 300)));
        m_panel->create();
    }

    QWindow* panel() const override { return m_panel.get(); }
    // Moves nothing: it counts the request and returns the frame the panel already has. The tests
    // read a rising count as the sign that the manager set out to show the panel.
    QRect placePanel() override
    {
        ++placements;
        return m_panel->frameGeometry();
    }
    void orderFront() override
    {
        ++frontings;
        m_panel->show();
    }
    void orderOut() override { m_panel->hide(); }

    // The user closes the panel.
    void close()
    {
        // The callback comes last, because in answer to it the manager gives up this controller.
        m_panel->hide();
        m_onClose();
    }

    int placements = 0;
    int frontings = 0;

private:
    std::function<void()> m_onClose;
    std::unique_ptr<QWindow> m_panel;
};

// How the main window stands when a request comes. For onOtherWorkspace the window is really
// shown, and only the fake workspace reports it as elsewhere.
enum class MainWindowState { absent, inFront, hidden, minimised, onOtherWorkspace };

// Member order matters. The manager uses workspace and settings, so they are declared before it
// and destroyed after it, while mainWindow, declared last, goes first. The factory captures this,
// so a Fixture must stay where it was built.
struct Fixture {
    explicit Fixture(bool animated)
    {
        manager.setMorphAnimated(animated);
        manager.setMiniPlayerPanelFactory([this](std::function<void()> onClose) {
            ++built;
            auto made = std::make_unique<FakePanelController>(std::move(onClose));
            // Ownership goes to the manager with the returned pointer. The fixture keeps a
            // QPointer, which turns null by itself once the controller is deleted.
            controller = made.get();
            return made;
        });
    }

    // A decorated window smaller than the screen, with a minimum size of its own.
    QWindow& makeMainWindow(const QRect& geometry = QRect(60, 50, 600, 420))
    {
        mainWindow = std::make_unique<QWindow>();
        mainWindow->setGeometry(geometry);
        mainWindow->setMinimumSize(QSize(400, 300));
        return *mainWindow;
    }

    bool showMainWindow()
    {
        mainWindow->show();
        return QTest::qWaitForWindowExposed(mainWindow.get());
    }

    // Zero until the factory has run, so a count taken before the first showing is still valid.
    int placements() const { return controller ? controller->placements : 0; }
    QWindow* panel() const { return controller ? controller->panel() : nullptr; }

    FakeWorkspaceMonitor workspace;
    DesktopAppSettings settings;
    // The callback reads settings at each call, so a test can change them after the manager is
    // built.
    WindowManager manager { workspace, [this] { return settings; } };
    QPointer<FakePanelController> controller;
    int built = 0;
    std::unique_ptr<QWindow> mainWindow;
};

} // namespace

// With animation off a morph is over when the call returns, which suits the tests of end states.
// Tests of what happens while it runs switch animation on and wait for isMorphing() to turn false.
class WindowManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findRequests();
    void showMiniPlayerAfterCapture_data();
    void showMiniPlayerAfterCapture();
    void morphEndState_data();
    void morphEndState();
    void requestsDuringAMorphAreDropped_data();
    void requestsDuringAMorphAreDropped();
    void fullScreenIsLeftBeforeTheMorph();
    void returnsOnAScreenWhenItsOwnIsGone();
    void activatingTheMainWindowHidesThePanel();
    void closingThePanelDropsItsController();
    void showMainWindowWithoutThePanel_data();
    void showMainWindowWithoutThePanel();
    void constrainedToScreen_data();
    void constrainedToScreen();
};

void WindowManagerTest::findRequests()
{
    Fixture f(false);
    // Starts away from the library, so that the find request has a section to leave. The spies are
    // made afterwards and do not count this change.
    f.manager.setMainWindowSection(MainWindowSection::settings);
    QSignalSpy published(&f.manager, &WindowManager::readerFindRequestChanged);
    QSignalSpy section(&f.manager, &WindowManager::mainWindowSectionChanged);

    f.manager.requestFind(ReaderFindRequest::Action::showFindInterface);
    QCOMPARE(f.manager.mainWindowSection(), MainWindowSection::library);
    QCOMPARE(section.count(), 1);
    QVERIFY(f.manager.readerFindRequest());
    // Copied, because the next request replaces the one held by the manager and this id is still
    // needed later.
    const ReaderFindRequest first = *f.manager.readerFindRequest();
    QCOMPARE(first.action, ReaderFindRequest::Action::showFindInterface);
    QVERIFY(!first.id.isNull());

    f.manager.requestFind(ReaderFindRequest::Action::nextMatch);
    const ReaderFindRequest second = *f.manager.readerFindRequest();
    QCOMPARE(second.action, ReaderFindRequest::Action::nextMatch);
    QVERIFY(second.id != first.id);
    QCOMPARE(published.count(), 2);
    // The library is already the current section, so the second request is published without
    // another section change.
    QCOMPARE(section.count(), 1);

    // The reader acknowledging the first request late leaves the second in place.
    f.manager.consumeFindRequest(first.id);
    QCOMPARE(f.manager.readerFindRequest(), std::optional(second));
    QCOMPARE(published.count(), 2);

    f.manager.consumeFindRequest(second.id);
    QVERIFY(!f.manager.readerFindRequest());
    QCOMPARE(published.count(), 3);

    // Nothing is left to consume, so no further change is signalled.
    f.manager.consumeFindRequest(second.id);
    QCOMPARE(published.count(), 3);
}

// The rows follow one rule: the panel is shown when the setting is on and either the panel is
// already up or the main window is not in front. With the setting off it is not asked for, but a
// panel already up stays.
void WindowManagerTest::showMiniPlayerAfterCapture_data()
{
    QTest::addColumn<bool>("settingOn");
    QTest::addColumn<MainWindowState>("mainWindow");
    QTest::addColumn<bool>("panelUp");
    QTest::addColumn<bool>("shows");

    QTest::newRow("setting off") << false << MainWindowState::absent << false << false;
    QTest::newRow("setting off, panel up") << false << MainWindowState::hidden << true << false;
    QTest::newRow("no main window") << true << MainWindowState::absent << false << true;
    QTest::newRow("main window in front") << true << MainWindowState::inFront << false << false;
    QTest::newRow("main window in front, panel up") << true << MainWindowState::inFront << true << true;
    QTest::newRow("main window hidden") << true << MainWindowState::hidden << false << true;
    QTest::newRow("main window minimised") << true << MainWindowState::minimised << false << true;
    QTest::newRow("main window on another workspace") << true << MainWindowState::onOtherWorkspace << false << true;
    QTest::newRow("main window hidden, panel up") << true << MainWindowState::hidden << true << true;
}

void WindowManagerTest::showMiniPlayerAfterCapture()
{
    QFETCH(bool, settingOn);
    QFETCH(MainWindowState, mainWindow);
    QFETCH(bool, panelUp);
    QFETCH(bool, shows);

    Fixture f(false);
    f.settings.showFloatingPlayerAfterCapture = settingOn;
    // The panel is put up before the main window is known, so no morph hides the main window.
    if (panelUp) {
        f.manager.showMiniPlayer();
        QVERIFY(f.manager.isMiniPlayerVisible());
    }
    if (mainWindow != MainWindowState::absent) {
        QWindow& window = f.makeMainWindow();
        if (mainWindow != MainWindowState::hidden)
            QVERIFY(f.showMainWindow());
        if (mainWindow == MainWindowState::minimised)
            window.setWindowStates(Qt::WindowMinimized);
        if (mainWindow == MainWindowState::onOtherWorkspace)
            f.workspace.onOtherWorkspace.insert(&window);
        // Lets the window system's answers arrive, so that the manager first meets the window in
        // the state under test.
        QCoreApplication::processEvents();
        f.manager.setMainWindow(&window);
    }

    // Counted from here because a panel put up above has already been placed once; only a further
    // placement shows that this call acted.
    const int placementsBefore = f.placements();
    const int frontingsBefore = f.controller ? f.controller->frontings : 0;
    f.manager.showMiniPlayerAfterCapture();

    QCOMPARE(f.placements() > placementsBefore, shows);
    // With the setting off and the panel up, the call does nothing and the panel remains visible.
    QCOMPARE(f.manager.isMiniPlayerVisible(), shows || panelUp);
    if (shows) {
        QCOMPARE(f.controller->frontings, frontingsBefore + 1);
        QVERIFY(f.panel()->isVisible());
        // Shown beside a main window that was not on screen: nothing was morphed.
        QVERIFY(!f.manager.mainWindowFrame());
    }
    // The capture leaves the main window's visibility alone. A minimised window still counts as
    // visible to Qt, so only the hidden state expects false.
    if (f.mainWindow)
        QCOMPARE(f.mainWindow->isVisible(), mainWindow != MainWindowState::hidden);
}

void WindowManagerTest::morphEndState_data()
{
    QTest::addColumn<bool>("animated");
    QTest::newRow("no animation") << false;
    QTest::newRow("animated") << true;
}

// Goes into the panel and back, with and without animation, and expects the same end state. What
// the morph changes on the way, namely minimum size, geometry and opacity, must be restored at
// both ends.
void WindowManagerTest::morphEndState()
{
    QFETCH(bool, animated);
    Fixture f(animated);
    QWindow& mainWindow = f.makeMainWindow();
    QVERIFY(f.showMainWindow());
    f.manager.setMainWindow(&mainWindow);
    const QRect geometry = mainWindow.geometry();
    // The frame includes the decoration and the geometry does not. The manager remembers the
    // frame, while the size and position after the morph are compared by geometry.
    const QRect frame = mainWindow.frameGeometry();

    f.manager.showMiniPlayer();
    QVERIFY(f.manager.isMiniPlayerVisible());
    QCOMPARE(f.manager.mainWindowFrame(), std::optional(frame));
    QVERIFY(f.panel()->isVisible());
    // The visible state and the stored frame are set as soon as the call returns; only the
    // movement is still under way when animated.
    QCOMPARE(f.manager.isMorphing(), animated);
    if (animated) {
        // Free to shrink to the panel's size while it moves.
        QCOMPARE(mainWindow.minimumSize(), QSize(0, 0));
        QTRY_VERIFY(!f.manager.isMorphing());
    }
    QVERIFY(!mainWindow.isVisible());
    // Restored although the window is now hidden, so that a later showing does not start from the
    // panel's size.
    QCOMPARE(mainWindow.geometry(), geometry);
    QCOMPARE(mainWindow.minimumSize(), QSize(400, 300));
    QCOMPARE(mainWindow.opacity(), 1.0);
    QCOMPARE(f.panel()->opacity(), 1.0);
    QCOMPARE(f.manager.mainWindowFrame(), std::optional(frame));

    bool fellBack = false;
    // The callback is for the case without a main window; here it must stay unused.
    f.manager.showMainWindow([&] { fellBack = true; });
    QVERIFY(!f.manager.isMiniPlayerVisible());
    QVERIFY(!f.manager.mainWindowFrame());
    QCOMPARE(f.manager.isMorphing(), animated);
    if (animated) {
        QVERIFY(mainWindow.isVisible());
        // Released for the way back too, since the window starts at the panel's size, which is
        // lower than its minimum height of 300 allows once a frame is counted.
        QCOMPARE(mainWindow.minimumSize(), QSize(0, 0));
        QTRY_VERIFY(!f.manager.isMorphing());
    }
    QVERIFY(!fellBack);
    QVERIFY(mainWindow.isVisible());
    QCOMPARE(mainWindow.geometry(), geometry);
    QCOMPARE(mainWindow.minimumSize(), QSize(400, 300));
    QCOMPARE(mainWindow.opacity(), 1.0);
    QVERIFY(!f.panel()->isVisible());
    QCOMPARE(f.panel()->opacity(), 1.0);
}

// Two directions times four requests make eight rows, each named after both.
void WindowManagerTest::requestsDuringAMorphAreDropped_data()
{
    QTest::addColumn<bool>("intoThePanel");
    QTest::addColumn<QString>("request");
    for (bool intoThePanel : { true, false }) {
        for (const char* request :
            { "showMiniPlayer", "showMainWindow", "hideMiniPlayer", "showMiniPlayerAfterCapture" }) {
            QTest::addRow("%s during the morph %s", request, intoThePanel ? "into the panel" : "back")
                << intoThePanel << QString::fromLatin1(request);
        }
    }
}

// Catches the manager in the middle of a morph, sends it one request and expects no trace of it,
// neither at once nor after the morph has ended. Requests are dropped, not queued.
void WindowManagerTest::requestsDuringAMorphAreDropped()
{
    QFETCH(bool, intoThePanel);
    QFETCH(QString, request);

    Fixture f(true);
    QWindow& mainWindow = f.makeMainWindow();
    QVERIFY(f.showMainWindow());
    f.manager.setMainWindow(&mainWindow);
    f.manager.showMiniPlayer();
    if (!intoThePanel) {
        // The way back can only begin once the first morph is done, since showMainWindow would
        // otherwise be dropped itself.
        QTRY_VERIFY(!f.manager.isMorphing());
        f.manager.showMainWindow({});
    }
    QVERIFY(f.manager.isMorphing());

    // Taken while the morph runs, so that the request is measured against the state in mid-morph.
    const bool visibleBefore = f.manager.isMiniPlayerVisible();
    const auto frameBefore = f.manager.mainWindowFrame();
    const int placementsBefore = f.placements();
    bool fellBack = false;
    if (request == QLatin1String("showMiniPlayer"))
        f.manager.showMiniPlayer();
    else if (request == QLatin1String("showMainWindow"))
        f.manager.showMainWindow([&] { fellBack = true; });
    else if (request == QLatin1String("hideMiniPlayer"))
        f.manager.hideMiniPlayer();
    else
        f.manager.showMiniPlayerAfterCapture();

    QVERIFY(f.manager.isMorphing());
    QCOMPARE(f.manager.isMiniPlayerVisible(), visibleBefore);
    QCOMPARE(f.manager.mainWindowFrame(), frameBefore);
    QCOMPARE(f.placements(), placementsBefore);
    QVERIFY(!fellBack);

    // The morph ends as it would have without the request.
    QTRY_VERIFY(!f.manager.isMorphing());
    // The direction alone decides the end: into the panel leaves only the panel on screen, back
    // leaves only the main window.
    QCOMPARE(mainWindow.isVisible(), !intoThePanel);
    QCOMPARE(f.panel()->isVisible(), intoThePanel);
    QCOMPARE(f.manager.isMiniPlayerVisible(), intoThePanel);
}

void WindowManagerTest::fullScreenIsLeftBeforeTheMorph()
{
    Fixture f(false);
    QWindow& mainWindow = f.makeMainWindow();
    QVERIFY(f.showMainWindow());
    // Taken before full screen, as this is the frame the manager must remember and not the size of
    // the screen.
    const QRect normalFrame = mainWindow.frameGeometry();
    mainWindow.setWindowStates(Qt::WindowFullScreen);
    // The window system changes the state in its own time, so the test waits until the window
    // really fills the screen.
    QTRY_COMPARE(mainWindow.geometry(), mainWindow.screen()->geometry());
    f.manager.setMainWindow(&mainWindow);

    f.manager.showMiniPlayer();
    // Nothing is morphed from the full-screen window; first it leaves full screen.
    QVERIFY(!(mainWindow.windowStates() & Qt::WindowFullScreen));
    QVERIFY(!f.manager.isMiniPlayerVisible());
    QVERIFY(mainWindow.isVisible());

    // No second call is made: the manager carries on by itself once the window has left full
    // screen.
    QTRY_VERIFY(f.manager.isMiniPlayerVisible());
    QCOMPARE(f.manager.mainWindowFrame(), std::optional(normalFrame));
    QVERIFY(!mainWindow.isVisible());
    QVERIFY(f.panel()->isVisible());
}

void WindowManagerTest::returnsOnAScreenWhenItsOwnIsGone()
{
    Fixture f(false);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Where a second screen used to be.
    QWindow& mainWindow = f.makeMainWindow(QRect(screen.right() + 400, 80, 500, 400));
    QVERIFY(f.showMainWindow());
    f.manager.setMainWindow(&mainWindow);
    const QRect frame = mainWindow.frameGeometry();
    f.manager.showMiniPlayer();
    QVERIFY(!mainWindow.isVisible());

    f.manager.showMainWindow({});
    QVERIFY(mainWindow.isVisible());
    // On the panel's screen, moved in as far as it must and no farther.
    QCOMPARE(mainWindow.frameGeometry(), QRect(QPoint(screen.right() + 1 - frame.width(), frame.top()), frame.size()));
}

void WindowManagerTest::activatingTheMainWindowHidesThePanel()
{
    Fixture f(true);
    QWindow& mainWindow = f.makeMainWindow();
    QVERIFY(f.showMainWindow());
    f.manager.setMainWindow(&mainWindow);
    // Registering the same window again adds nothing.
    f.manager.setMainWindow(&mainWindow);

    // While the morph runs, the main window becoming active changes nothing.
    f.manager.showMiniPlayer();
    QVERIFY(f.manager.isMorphing());
    mainWindow.requestActivate();
    // Waits for the activation to have really happened, so the next check proves that it was
    // ignored and not merely late.
    QTRY_VERIFY(mainWindow.isActive());
    QVERIFY(f.manager.isMiniPlayerVisible());
    QTRY_VERIFY(!f.manager.isMorphing());
    QVERIFY(f.manager.isMiniPlayerVisible());
    QVERIFY(f.panel()->isVisible());

    // The user brings the main window back by hand: the panel goes.
    f.panel()->requestActivate();
    // The main window has to lose activation first; otherwise the request below would change
    // nothing and the manager would hear of no activation.
    QTRY_VERIFY(!mainWindow.isActive());
    mainWindow.show();
    mainWindow.requestActivate();
    QTRY_VERIFY(!f.manager.isMiniPlayerVisible());
    QVERIFY(!f.panel()->isVisible());
    QVERIFY(!f.manager.mainWindowFrame());
}

void WindowManagerTest::closingThePanelDropsItsController()
{
    Fixture f(false);
    f.manager.showMiniPlayer();
    QCOMPARE(f.built, 1);
    // Watches the first controller apart from f.controller, which the factory points at the second
    // one later.
    QPointer<FakePanelController> first = f.controller;
    QSignalSpy visibility(&f.manager, &WindowManager::isMiniPlayerVisibleChanged);

    first->close();
    QVERIFY(!f.manager.isMiniPlayerVisible());
    QVERIFY(!f.manager.miniPlayerPanelController());
    QCOMPARE(visibility.count(), 1);
    // The manager lets go of the controller at once, but the object may be deleted a little later,
    // so this waits.
    QTRY_VERIFY(!first);

    f.manager.showMiniPlayer();
    // A closed controller is not used again; the next showing asks the factory for a new one.
    QCOMPARE(f.built, 2);
    QVERIFY(f.manager.isMiniPlayerVisible());
    QVERIFY(f.controller->panel()->isVisible());
}

void WindowManagerTest::showMainWindowWithoutThePanel_data()
{
    QTest::addColumn<MainWindowState>("mainWindow");
    QTest::addColumn<bool>("fallsBack");
    QTest::newRow("no main window") << MainWindowState::absent << true;
    QTest::newRow("hidden") << MainWindowState::hidden << false;
    QTest::newRow("minimised") << MainWindowState::minimised << false;
    QTest::newRow("in front") << MainWindowState::inFront << false;
}

// The panel goes down in each row, whether or not there is a main window to show. The callback
// runs only when there is none.
void WindowManagerTest::showMainWindowWithoutThePanel()
{
    QFETCH(MainWindowState, mainWindow);
    QFETCH(bool, fallsBack);

    Fixture f(false);
    // The panel was put up while no main window was there, so there is no frame to morph back to.
    f.manager.showMiniPlayer();
    QVERIFY(f.manager.isMiniPlayerVisible());
    if (mainWindow != MainWindowState::absent) {
        QWindow& window = f.makeMainWindow();
        if (mainWindow != MainWindowState::hidden)
            QVERIFY(f.showMainWindow());
        if (mainWindow == MainWindowState::minimised)
            window.setWindowStates(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        f.manager.setMainWindow(&window);
    }

    bool fellBack = false;
    f.manager.showMainWindow([&] { fellBack = true; });
    QCOMPARE(fellBack, fallsBack);
    QVERIFY(!f.manager.isMorphing());
    QVERIFY(!f.manager.isMiniPlayerVisible());
    QVERIFY(!f.panel()->isVisible());
    if (f.mainWindow) {
        QVERIFY(f.mainWindow->isVisible());
        // Showing is not enough for a minimised window, which counts as visible already; it must
        // also be restored.
        QVERIFY(!(f.mainWindow->windowStates() & Qt::WindowMinimized));
    }
}

void WindowManagerTest::constrainedToScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 30, 1280, 994);
    QTest::newRow("inside stays") << QRect(100, 100, 800, 600) << screen << QRect(100, 100, 800, 600);
    // The right edge would be at 1800, so the frame moves left to 1280 - 800 = 480 and keeps its
    // size.
    QTest::newRow("off the right edge") << QRect(1000, 100, 800, 600) << screen << QRect(480, 100, 800, 600);
    // The usable area starts at 30, so only the top moves, from 0 to 30.
    QTest::newRow("above the top") << QRect(100, 0, 800, 600) << screen << QRect(100, 30, 800, 600);
    // Too large in both directions: the frame is cut down to the usable area and ends up equal to
    // it.
    QTest::newRow("larger than the screen") << QRect(-50, -50, 2000, 1200) << screen << screen;
    // The bounds are those of the screen passed in: 1500 + 800 = 2300 lies within 1280 + 1920 =
    // 3200, so nothing moves.
    QTest::newRow("on a second screen") << QRect(1500, 100, 800, 600) << QRect(1280, 0, 1920, 1080)
                                        << QRect(1500, 100, 800, 600);
}

void WindowManagerTest::constrainedToScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(WindowManager::constrainedToScreen(frame, available), expected);
}

// The tests create real windows, so they need a GUI application and a display platform.
QTEST_MAIN(WindowManagerTest)
#include "tst_windowmanager.moc"
