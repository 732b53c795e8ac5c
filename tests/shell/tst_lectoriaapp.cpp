/*
 * Runs the whole application inside the test process against a local reference service, with fakes
 * for audio, secrets, browser, workspace, updates and accessibility trust. A test builds a
 * Machine, launches the application on it, drives it through commands, the tray menu, windows or
 * later-start messages, and then checks windows, models and the library index on disk. Launching
 * waits for the session check and the library load but opens no window; that takes
 * finishLaunching, the open-main-window action or a direct openWindow call. The Machine owns what
 * the application borrows, so the application has to go first.
 */
#include "shell/LectoriaApp.h"

#include "BrowserSignIn.h"
#include "FakeAudioQueuePlayer.h"
#include "FakeWorkspaceMonitor.h"
#include "MemorySecretBackend.h"
#include "RecordingURLOpener.h"
#include "ReferenceService.h"
#include "TaskRunner.h"
#include "TempHome.h"
#include "account/KeychainTokenStore.h"
#include "app/AppUpdateManager.h"
#include "app/Diagnostics.h"
#include "app/UserFacingErrorMessage.h"
#include "app/WindowManager.h"
#include "base/UUIDText.h"
#include "capture/GlobalSelectionHotKeyController.h"
#include "capturetypes/CaptureError.h"
#include "platform/TerminationSignals.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "platform/audio/AudioError.h"
#include "player/MiniPlayerView.h"
#include "shell/AppCommands.h"
#include "shell/ApplicationWindows.h"
#include "shell/MainWindowFrame.h"
#include "shell/MenuBarView.h"
#include "windows/MiniPlayerPanelController.h"

#include <QAction>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace lectoria;
using State = PlaybackModel::State;

// QTest data tables keep their values as meta types, so the optional user needs this declaration
// before addColumn and QFETCH can carry it in accountLine. The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(std::optional<lectoria::AccountUser>)

namespace {

// The desktop's trust; its question answered as the test says, each one counted.
class FixedTrust final : public AccessibilityTrust {
public:
    bool isTrusted() override { return trusted; }
    // A request made when trust is already on returns true without counting a question or calling
    // onGranted. Otherwise the answer comes from agrees, and onGranted runs only on the change
    // from false to true. Nothing is awaited in the body, so the listener has run before the
    // caller gets its task back.
    QCoro::Task<bool> requestTrust() override
    {
        if (!trusted) {
            ++questions;
            trusted = agrees;
            // As the desktop's trust does when the user's yes turned it on.
            if (trusted && onGranted)
                onGranted();
        }
        co_return trusted;
    }
    // A test may set this directly to stand for trust changed elsewhere on the desktop. No
    // onGranted call follows then, so the application learns of it only by asking isTrusted.
    bool trusted = false;
    bool agrees = false;
    int questions = 0;
};

class RecordingUpdater final : public Updater {
public:
    // The start-up call is accepted and not recorded; only explicit checks count.
    void start() override { }
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

// The menu as the user sees it: each item's text, "-" for a separator, "(text)" for a line that is
// not an action.
QStringList menuItems(MenuBarView& view)
{
    // Stands for the user opening the menu. Without it the list would show what the menu held
    // before, not state such as trust that changed while it was closed.
    view.menuWillAppear();
    QStringList items;
    for (QAction* action : view.menu()->actions()) {
        if (action->isSeparator())
            items.append(QStringLiteral("-"));
        else if (!action->isEnabled())
            items.append(u'(' + action->text() + u')');
        else
            items.append(action->text());
    }
    return items;
}

// Compares the action's raw text, so a disabled line is found without the parentheses that
// menuItems adds. A missing item gives null. The menu is refreshed on each call, so look an item
// up again after a state change instead of keeping the pointer.
QAction* menuItem(MenuBarView& view, const QString& text)
{
    view.menuWillAppear();
    for (QAction* action : view.menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// One user's machine with the reference service, and the application launched on it.
class Machine {
public:
    // The random part of the keychain service name keeps the session stored by one Machine apart
    // from that of another. The service starts listening here because launch reads its base URL.
    Machine()
        : service(reference::ReferenceService::Options())
        , keychainService(QStringLiteral("app.lectoria.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        service.listen(0);
    }

    // The application holds plain pointers to the opener, the diagnostics and the secret backend
    // and talks to the service, so it is destroyed while all of them still exist.
    ~Machine() { app.reset(); }

    // Builds the environment from this Machine's fakes and starts the application, without calling
    // finishLaunching or installing the action that opens the main window. Tests that need either
    // call it themselves, which lets them look at the state in between.
    LectoriaApp& launch(bool updatesConfigured = false, bool runningTests = true)
    {
        LectoriaApp::Environment environment;
        environment.appState.apiBaseURL = service.baseURL();
        environment.appState.urlOpener = &opener;
        environment.appState.accountOptions.signInPageURL = service.baseURL().resolved(QUrl(QStringLiteral("desktop")));
        environment.appState.accountOptions.tokenStore
            = KeychainTokenStore(keychainService, QStringLiteral("auth.session"), &secrets);
        // The plain pointer is taken before ownership moves to the application. It lets a test
        // steer the engine, and it is valid only while the application lives. The trust below is
        // handed over the same way.
        auto fakeEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        engine = fakeEngine.get();
        environment.appState.audioEngine = std::move(fakeEngine);
        environment.appState.diagnostics = &diagnostics;
        environment.workspace = std::make_unique<test::FakeWorkspaceMonitor>();
        environment.isRunningTests = runningTests;
        // Quitting only raises a counter here. Ending the real event loop would cut off the test
        // that is waiting on it.
        environment.endEventLoop = [this] { ++eventLoopEnds; };
        AppUpdateManager::Settings updateSettings;
        if (updatesConfigured)
            updateSettings = { QStringLiteral("https://updates.example.org/appcast.xml"), QStringLiteral("key") };
        // The factory runs when the update manager decides to make its updater, so the updater
        // pointer stays null until then. Without configured updates the settings passed in are the
        // default ones.
        environment.updates = std::make_unique<AppUpdateManager>(
            updateSettings, false, [this](const AppUpdateManager::Settings&) -> std::unique_ptr<Updater> {
                auto made = std::make_unique<RecordingUpdater>();
                updater = made.get();
                return made;
            });
        auto fixedTrust = std::make_unique<FixedTrust>();
        trust = fixedTrust.get();
        environment.accessibilityTrust = std::move(fixedTrust);
        app = std::make_unique<LectoriaApp>(std::move(environment));
        app->windowManager().setMorphAnimated(false);
        // Settled: the start-up tasks have ended, so none runs on after the application is gone.
        const bool settled = QTest::qWaitFor(
            [this] { return app->appState().account().hasCheckedSession() && app->appState().library().isLoaded(); },
            20'000);
        // QVERIFY returns from its function without a value, so it cannot be used in one that
        // returns a reference. A timeout therefore only leaves a warning, and the test goes on
        // with an application that may still be loading.
        if (!settled)
            qWarning("The application did not settle");
        return *app;
    }

    // Signs in through the browser flow: the page the application opened, submitted, and the
    // browser's return handed to the running application as a later start would.
    void signInThroughTheBrowser()
    {
        app->appState().account().beginBrowserSignIn(BrowserSignInMode::signIn);
        // A failed check here leaves only this helper; the calling test carries on with its next
        // line and may then fail there too.
        QVERIFY(!opener.opened.isEmpty());
        const QUrl callback
            = test::run(test::submitSignInPage(opener.opened.last(), QStringLiteral("ada@example.org")));
        // The callback address makes the full trip of a second start: packed into a message, then
        // unpacked by the running application. It is fully encoded so that reserved characters in
        // its query survive as they were.
        app->handleLaterStartMessage(LectoriaApp::laterStartMessage({ callback.toString(QUrl::FullyEncoded) }));
        QTRY_VERIFY_WITH_TIMEOUT(app->appState().account().isSignedIn(), 20'000);
    }

    QString indexPath() const { return home.dataHome() + QStringLiteral("/LectoriaMac/Library/index.json"); }

    // Reads the index file itself instead of asking the library model, so it shows what has really
    // been written. The result is empty when the file cannot be opened or has no item with this
    // id; an item without a resume offset gives 0.
    std::optional<qint64> storedResumeOffset(const QUuid& id) const
    {
        QFile file(indexPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonArray items
            = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("items")).toArray();
        for (const QJsonValue& item : items) {
            if (item.toObject().value(QStringLiteral("id")).toString() == uuidText(id))
                return item.toObject().value(QStringLiteral("resumeOffset")).toInteger();
        }
        return std::nullopt;
    }

    // The order of the members matters: they are destroyed from the bottom up, so the temporary
    // home outlives everything that may still write into it, and the application, declared last,
    // would go first even without the destructor's reset.
    test::TempHome home;
    reference::ReferenceService service;
    test::MemorySecretBackend secrets;
    test::RecordingURLOpener opener;
    Diagnostics diagnostics;
    QString keychainService;
    test::FakeAudioQueuePlayer* engine = nullptr;
    FixedTrust* trust = nullptr;
    RecordingUpdater* updater = nullptr;
    int eventLoopEnds = 0;
    std::unique_ptr<LectoriaApp> app;
};

// QTest runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own but fills the rows for the slot it is named after, which then runs once for each
// row.
class LectoriaAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:

    void launchOpensTheMainWindow();
    void windowsOpenOnceAndComeForward();
    void signInWindowIsFixedToItsContent();
    void findCommandsFollowThePlayersDocument();
    void settingsCommandOpensTheSettingsSection();
    void commandsReachEveryWindow();
    void laterStartsReopenOrHandOverURLs();
    void mainWindowWantedBeforeTheOpenActionExists();
    void browserCallbackSignsInAndShowsTheMainWindow();
    void failedCallbackStillActivatesWithoutOpening();
    void terminationSignalDuringPlaybackSavesThePosition();
    void trayMenuFollowsTheState();
    void trayMenuDropsTheSoundOutputLineOnceTheOutputIsBack();
    void trayMenuOffersUpdatesOnlyWhenConfigured();
    void enablingSelectionCaptureWithoutTrustExplains();
    void turningTrustOnClearsTheLineAskingForIt_data();
    void turningTrustOnClearsTheLineAskingForIt();
    void trayMenuActions();
    void accountLine_data();
    void accountLine();
    void hotKeyFollowsItsSetting();
};

void LectoriaAppTest::launchOpensTheMainWindow()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    QStringList steps;
    AppDelegate::LaunchSteps launch;
    launch.applyAppearance = [&steps] { steps.append(QStringLiteral("appearance")); };
    launch.subscribeDiagnostics = [&steps] { steps.append(QStringLiteral("diagnostics")); };
    // Proves that launch alone opens nothing, so the window found below comes from
    // finishLaunching.
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    app.finishLaunching(launch);
    // Comparing the whole list checks three things at once: both steps ran, each ran once, and the
    // appearance was applied before diagnostics were subscribed.
    QCOMPARE(steps, (QStringList { "appearance", "diagnostics" }));

    auto* main = qobject_cast<MainWindowFrame*>(app.windows().window(LectoriaApp::mainWindowID));
    QVERIFY(main);
    QCOMPARE(main->windowTitle(), QStringLiteral("Lectoria"));
    QVERIFY(main->isVisible());
    QCOMPARE(main->centralWidget()->minimumSize(), QSize(1000, 620));
    QCOMPARE(main->centralWidget()->size(), QSize(1180, 760));
    // A light window in a dark application.
    QVERIFY(main->palette().color(QPalette::Window).lightness() > 200);
    // The window manager may learn of the native window only after events have been handled, so
    // this is retried instead of compared once.
    QTRY_COMPARE(app.windowManager().mainWindow(), main->windowHandle());
    QVERIFY(app.windowManager().openMainWindowAction());
}

void LectoriaAppTest::windowsOpenOnceAndComeForward()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    // The spy is attached before the first open, so the count covers every window made in this
    // test: 1 after opening twice, 2 after closing and opening again, and still 2 after the
    // unknown id.
    QSignalSpy created(&app.windows(), &ApplicationWindows::windowCreated);
    app.windows().openWindow(LectoriaApp::mainWindowID);
    // A QPointer turns null when its widget is destroyed. Waiting for that after the close tells a
    // deleted window from one that is merely hidden.
    QPointer<QWidget> first = app.windows().window(LectoriaApp::mainWindowID);
    first->showMinimized();
    app.windows().openWindow(LectoriaApp::mainWindowID);
    QCOMPARE(app.windows().window(LectoriaApp::mainWindowID), first.data());
    QVERIFY(!first->isMinimized());
    QCOMPARE(created.size(), 1);

    // Closed, it is gone; opened again, it is built anew.
    first->close();
    QTRY_VERIFY(!first);
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    app.windows().openWindow(LectoriaApp::mainWindowID);
    QVERIFY(app.windows().window(LectoriaApp::mainWindowID));
    QCOMPARE(created.size(), 2);

    app.windows().openWindow(QStringLiteral("no such window"));
    QCOMPARE(created.size(), 2);
}

void LectoriaAppTest::signInWindowIsFixedToItsContent()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    app.windows().openWindow(LectoriaApp::signInWindowID);
    QWidget* window = app.windows().window(LectoriaApp::signInWindowID);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Sign In"));
    // Equal minimum and maximum sizes leave the user no room to resize the window.
    QVERIFY(window->minimumSize() == window->maximumSize());
    QVERIFY(window->palette().color(QPalette::Window).lightness() > 200);
}

void LectoriaAppTest::findCommandsFollowThePlayersDocument()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    AppCommands& commands = app.commands();
    QAction* find = commands.findAction(ReaderFindRequest::Action::showFindInterface);
    QCOMPARE(find->text(), QStringLiteral("Find…"));
    QCOMPARE(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    QCOMPARE(
        commands.findAction(ReaderFindRequest::Action::nextMatch)->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
    QCOMPARE(commands.findAction(ReaderFindRequest::Action::previousMatch)->shortcut(),
        QKeySequence(QStringLiteral("Ctrl+Shift+G")));

    app.windows().openWindow(LectoriaApp::mainWindowID);
    auto* main = qobject_cast<QMainWindow*>(app.windows().window(LectoriaApp::mainWindowID));
    QMenu* findMenu = nullptr;
    // The submenu is looked up by title in the window's own menu bar, because its enabled state is
    // checked separately from that of the shared find action.
    for (QMenu* menu : main->menuBar()->findChildren<QMenu*>()) {
        if (menu->title() == QStringLiteral("Find"))
            findMenu = menu;
    }
    QVERIFY(findMenu);
    QVERIFY(!findMenu->menuAction()->isEnabled());
    QVERIFY(!find->isEnabled());
    // With no document in the player, even a direct trigger must not leave a find request behind
    // for the reader to pick up later.
    find->trigger();
    QCOMPARE(app.windowManager().readerFindRequest(), std::nullopt);

    // A reading in the player enables the submenu.
    QTRY_VERIFY(app.appState().library().isLoaded());
    QVERIFY(test::run(app.appState().readPastedText(QStringLiteral("A short paragraph to find words in."))));
    QTRY_VERIFY(app.appState().playback().document() != nullptr);
    QVERIFY(findMenu->menuAction()->isEnabled());
    QVERIFY(find->isEnabled());

    // Find from the settings section: the library section, the request, the main window.
    app.windowManager().setMainWindowSection(MainWindowSection::settings);
    // Closing the window makes this the hardest case: the command has to switch the section, store
    // the request and build a new window, because no reader exists to receive the request at that
    // moment.
    main->close();
    QTRY_VERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    commands.findAction(ReaderFindRequest::Action::nextMatch)->trigger();
    QCOMPARE(app.windowManager().mainWindowSection(), MainWindowSection::library);
    QVERIFY(app.windowManager().readerFindRequest());
    QCOMPARE(app.windowManager().readerFindRequest()->action, ReaderFindRequest::Action::nextMatch);
    QVERIFY(app.windows().window(LectoriaApp::mainWindowID));
}

void LectoriaAppTest::settingsCommandOpensTheSettingsSection()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    QAction* settings = app.commands().settingsAction();
    QCOMPARE(settings->text(), QStringLiteral("Settings…"));
    QCOMPARE(settings->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    QCOMPARE(settings->shortcutContext(), Qt::ApplicationShortcut);
    // No window exists yet, so the command has to create one as well as select the section.
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    settings->trigger();
    QCOMPARE(app.windowManager().mainWindowSection(), MainWindowSection::settings);
    QWidget* main = app.windows().window(LectoriaApp::mainWindowID);
    QVERIFY(main && main->isVisible());

    QAction* quit = app.commands().quitAction();
    QCOMPARE(quit->text(), QStringLiteral("Quit Lectoria"));
    QCOMPARE(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    // Quitting has to pass through the delegate, which records the termination, and must ask for
    // the end of the event loop exactly once.
    quit->trigger();
    QVERIFY(app.delegate().hasTerminated());
    QCOMPARE(machine.eventLoopEnds, 1);
}

void LectoriaAppTest::commandsReachEveryWindow()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    app.windows().openWindow(LectoriaApp::signInWindowID);
    app.windows().openWindow(LectoriaApp::mainWindowID);
    // Qt delivers a shortcut only for an action that has been added to some widget. With every
    // command on both windows and the application-wide context, the shortcuts work even when only
    // one of the two is open.
    for (const QString& id : { LectoriaApp::signInWindowID, LectoriaApp::mainWindowID }) {
        const QList<QAction*> actions = app.windows().window(id)->actions();
        for (QAction* command : app.commands().applicationActions()) {
            QVERIFY2(actions.contains(command), qPrintable(id + u' ' + command->text()));
            QCOMPARE(command->shortcutContext(), Qt::ApplicationShortcut);
        }
    }
}

void LectoriaAppTest::laterStartsReopenOrHandOverURLs()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    app.finishLaunching({});
    QPointer<QWidget> main = app.windows().window(LectoriaApp::mainWindowID);
    main->close();
    QTRY_VERIFY(!main);

    QCOMPARE(LectoriaApp::laterStartMessage({}), QByteArray("reopen"));
    app.handleLaterStartMessage(LectoriaApp::laterStartMessage({}));
    QVERIFY(app.windows().window(LectoriaApp::mainWindowID));

    QList<QStringList> callbacks;
    AppDelegate::onAuthCallback = [&callbacks](QString code, std::optional<QString> state) {
        callbacks.append({ code, state.value_or(QStringLiteral("<none>")) });
    };
    const QStringList urls { QStringLiteral("https://example.org/"),
        QStringLiteral("lectoria://auth/desktop?code=c+1&state=") };
    app.handleLaterStartMessage(LectoriaApp::laterStartMessage(urls));
    QCOMPARE(callbacks, (QList<QStringList> { { "c+1", "" } }));

    // Messages of another form do nothing.
    app.handleLaterStartMessage("open");
    app.handleLaterStartMessage("quit");
    // A reopen message with an address attached is neither of the two accepted forms, so the
    // address in it must not reach the handler: the count stays at 1.
    app.handleLaterStartMessage("reopen\nlectoria://auth/desktop?code=x");
    QCOMPARE(callbacks.size(), 1);
}

void LectoriaAppTest::mainWindowWantedBeforeTheOpenActionExists()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    // With no action to open the window yet, the wish is only remembered. Installing the action
    // fulfils it and clears the flag, so a reopen that arrives early in start-up is not lost.
    app.delegate().applicationShouldHandleReopen();
    QVERIFY(app.windowManager().isMainWindowWanted());
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    app.installOpenMainWindowAction();
    QVERIFY(!app.windowManager().isMainWindowWanted());
    QVERIFY(app.windows().window(LectoriaApp::mainWindowID));
}

void LectoriaAppTest::browserCallbackSignsInAndShowsTheMainWindow()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    // Installing the action without finishLaunching gives the application the means to open the
    // main window while leaving it closed, so the window seen later can only come from the
    // sign-in.
    app.installOpenMainWindowAction();
    QTRY_VERIFY(app.appState().account().hasCheckedSession());
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    machine.signInThroughTheBrowser();
    QTRY_VERIFY(app.windows().window(LectoriaApp::mainWindowID));
    QVERIFY(app.windows().window(LectoriaApp::mainWindowID)->isVisible());
}

void LectoriaAppTest::failedCallbackStillActivatesWithoutOpening()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    app.installOpenMainWindowAction();
    // An open sign-in window is needed to show that a refused callback leaves it standing and does
    // not put the main window in its place.
    app.windows().openWindow(LectoriaApp::signInWindowID);
    QTRY_VERIFY(app.appState().account().hasCheckedSession());
    // No sign-in is pending: the account refuses and says why.
    AppDelegate::handleOpenedURLs({ QStringLiteral("lectoria://auth/desktop?code=abc&state=xyz") });
    QTRY_VERIFY(app.appState().account().lastError().has_value());
    QVERIFY(!app.appState().account().isSignedIn());
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    QVERIFY(app.windows().window(LectoriaApp::signInWindowID)->isVisible());
}

void LectoriaAppTest::terminationSignalDuringPlaybackSavesThePosition()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    // Must be installed before the signal is raised further down: the default action of SIGTERM
    // would end the test process itself.
    TerminationSignals signals;
    QVERIFY(signals.isInstalled());
    connect(&signals, &TerminationSignals::received, &app, [&app] { app.quit(); });

    QTRY_VERIFY(app.appState().library().isLoaded());
    machine.signInThroughTheBrowser();
    const QString text = QStringLiteral("The lighthouse keeper climbed the stairs each evening, counting every step, "
                                        "and at the top he lit the lamp and watched the ships go by.");
    QVERIFY(test::run(app.appState().readPastedText(text)));
    PlaybackModel& playback = app.appState().playback();
    const QUuid id = playback.item()->id;
    QTRY_COMPARE(playback.state(), State::ready);
    playback.togglePlayPause();
    QTRY_COMPARE_WITH_TIMEOUT(playback.state(), State::playing, 30'000);
    // The macro evaluates its expression anew on each retry, and the lambda is called within it,
    // so every poll moves the fake engine on by 0.25 until the playhead has passed 20.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            machine.engine->advance(0.25);
            return playback.playhead() > 20;
        }(),
        30'000);
    const qint64 position = playback.playhead();
    // Nothing of the position is on disk yet.
    QVERIFY(machine.storedResumeOffset(id).value_or(0) < position);

    ::raise(SIGTERM);
    QTRY_COMPARE(machine.eventLoopEnds, 1);
    QVERIFY(app.delegate().hasTerminated());
    // Written before the event loop was told to end.
    QCOMPARE(machine.storedResumeOffset(id), std::optional<qint64>(position));
}

void LectoriaAppTest::trayMenuFollowsTheState()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    MenuBarView& view = app.menuBarView();
    QCOMPARE(menuItems(view),
        (QStringList { "Open Lectoria", "-", "Enable Selection Capture", "Read Clipboard", "Open Document…", "-",
            "Show Mini Player", "Settings…", "-", "Sign In…", "-", "Quit Lectoria" }));
    QCOMPARE(menuItem(view, QStringLiteral("Settings…"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    QCOMPARE(menuItem(view, QStringLiteral("Quit Lectoria"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QVERIFY(!menuItem(view, QStringLiteral("Read Clipboard"))->icon().isNull());

    // Trust granted while the menu was closed shows when it opens; an error becomes a line of its own.
    machine.trust->trusted = true;
    app.appState().setLastErrorMessage(QStringLiteral("Tom & Jerry couldn't be read."));
    machine.signInThroughTheBrowser();
    QTRY_VERIFY(app.appState().account().user().has_value());
    // The ampersand is doubled because Qt reads a single one in an action's text as the mark of a
    // shortcut letter. The error and the address stand in parentheses because both are disabled
    // lines.
    QCOMPARE(menuItems(view),
        (QStringList { "Open Lectoria", "-", "(Tom && Jerry couldn't be read.)", "Read Selected Text", "Read Clipboard",
            "Open Document…", "-", "Show Mini Player", "Settings…", "-", "(ada@example.org)", "Sign Out", "-",
            "Quit Lectoria" }));
    QVERIFY(!menuItem(view, QStringLiteral("Read Selected Text"))->icon().isNull());

    // The menu follows the models while it is open, too.
    app.appState().setLastErrorMessage(std::nullopt);
    // Reads the actions without menuItems, which would refresh the menu and hide a missing update.
    // Index 2 held the line starting with "Tom"; once the error is cleared, "Read Selected Text"
    // moves up into that place.
    QTRY_VERIFY(!view.menu()->actions().at(2)->text().startsWith(u'T'));
}

// The line saying the sound output is gone leaves the menu once the output is back.
void LectoriaAppTest::trayMenuDropsTheSoundOutputLineOnceTheOutputIsBack()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    MenuBarView& view = app.menuBarView();
    // The outer parentheses are those menuItems puts round a disabled line; the inner ones belong
    // to the detail text given to the error.
    const QString line = QStringLiteral("(No sound output is available. (no sound server))");
    // The output is made unavailable before the error is reported, so that the engine's state and
    // the message agree while the line is expected to stay.
    machine.engine->setOutputAvailable(false);
    app.appState().playback().onError(
        std::make_exception_ptr(AudioError(AudioError::outputUnavailable, QStringLiteral("(no sound server)"))));
    QTRY_VERIFY(menuItems(view).contains(line));

    machine.engine->setOutputAvailable(true);
    QTRY_VERIFY(!menuItems(view).contains(line));
    QCOMPARE(app.appState().lastErrorMessage(), std::nullopt);
}

void LectoriaAppTest::trayMenuOffersUpdatesOnlyWhenConfigured()
{
    Machine machine;
    LectoriaApp& app = machine.launch(true);
    QVERIFY(app.updates().isConfigured());
    const QStringList items = menuItems(app.menuBarView());
    // In the signed-out menu Settings is at index 7, so the update item belongs at 8. A missing
    // update item gives -1, which can never match, since the right side is at least 0.
    QCOMPARE(items.indexOf(QStringLiteral("Check for Updates…")), items.indexOf(QStringLiteral("Settings…")) + 1);
    QAction* check = menuItem(app.menuBarView(), QStringLiteral("Check for Updates…"));
    QVERIFY(check);
    check->trigger();
    QCOMPARE(machine.updater->checks, 1);
}

void LectoriaAppTest::enablingSelectionCaptureWithoutTrustExplains()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    // The user declines the question.
    menuItem(app.menuBarView(), QStringLiteral("Enable Selection Capture"))->trigger();
    QTRY_VERIFY(app.appState().lastErrorMessage());
    QCOMPARE(machine.trust->questions, 1);
    QCOMPARE(app.appState().lastErrorMessage(),
        std::optional<QString>(
            QStringLiteral("Turn on assistive technologies to read selected text, then reopen this menu.")));
    QCOMPARE(menuItems(app.menuBarView()).at(2),
        QStringLiteral("(Turn on assistive technologies to read selected text, then reopen this menu.)"));
    QCOMPARE(menuItems(app.menuBarView()).at(3), QStringLiteral("Enable Selection Capture"));

    // Asked again, the user agrees: the menu reads the selection from now on.
    app.appState().setLastErrorMessage(std::nullopt);
    machine.trust->agrees = true;
    menuItem(app.menuBarView(), QStringLiteral("Enable Selection Capture"))->trigger();
    QTRY_VERIFY(app.menuBarView().accessibilityTrusted());
    QCOMPARE(machine.trust->questions, 2);
    QCOMPARE(app.appState().lastErrorMessage(), std::nullopt);
    QCOMPARE(menuItems(app.menuBarView()).at(2), QStringLiteral("Read Selected Text"));
}

void LectoriaAppTest::turningTrustOnClearsTheLineAskingForIt_data()
{
    // The two rows marked true are different texts that both ask for the trust, one from the
    // capture error and one from the tray menu. The third is an unrelated capture error and has to
    // survive the grant.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Super+E without assistive technologies")
        << userFacingErrorMessage(CaptureError(CaptureError::Case::accessibilityPermissionRequired)) << true;
    QTest::newRow("the tray menu's request declined before") << MenuBarView::approvalMessage << true;
    QTest::newRow("another failure") << userFacingErrorMessage(CaptureError(CaptureError::Case::clipboardUnavailable))
                                     << false;
}

// The user says "Turn On" to the question that Super+E asked (as the capture flow does, whatever
// window is in front): the line asking for it goes at once, and the tray menu reads the selection.
void LectoriaAppTest::turningTrustOnClearsTheLineAskingForIt()
{
    QFETCH(QString, line);
    QFETCH(bool, cleared);
    Machine machine;
    LectoriaApp& app = machine.launch();
    QCOMPARE(menuItems(app.menuBarView()).at(2), QStringLiteral("Enable Selection Capture"));
    app.appState().setLastErrorMessage(line);
    machine.trust->agrees = true;

    // Asks through the trust object and not through the menu. The fake reports the grant before
    // the task ends, so the message is compared right away below, while the menu's own view of the
    // trust is given time to follow.
    QVERIFY(test::run(app.appState().accessibilityTrust()->requestTrust()));

    QCOMPARE(app.appState().lastErrorMessage(), cleared ? std::nullopt : std::optional<QString>(line));
    QTRY_VERIFY(app.menuBarView().accessibilityTrusted());
    QVERIFY(menuItems(app.menuBarView()).contains(QStringLiteral("Read Selected Text")));
}

void LectoriaAppTest::trayMenuActions()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    MenuBarView& view = app.menuBarView();

    // Starts from the settings section, so that "Open Lectoria" has to change it; starting from
    // the library would prove nothing.
    app.windowManager().setMainWindowSection(MainWindowSection::settings);
    menuItem(view, QStringLiteral("Open Lectoria"))->trigger();
    QCOMPARE(app.windowManager().mainWindowSection(), MainWindowSection::library);
    QVERIFY(app.windows().window(LectoriaApp::mainWindowID));

    menuItem(view, QStringLiteral("Settings…"))->trigger();
    QCOMPARE(app.windowManager().mainWindowSection(), MainWindowSection::settings);

    menuItem(view, QStringLiteral("Sign In…"))->trigger();
    QVERIFY(app.windows().window(LectoriaApp::signInWindowID));

    // The clipboard without text opens nothing and shows why.
    QGuiApplication::clipboard()->clear();
    menuItem(view, QStringLiteral("Read Clipboard"))->trigger();
    QTRY_VERIFY(app.appState().lastErrorMessage().has_value());
    QVERIFY(!app.windowManager().isMiniPlayerVisible());

    menuItem(view, QStringLiteral("Show Mini Player"))->trigger();
    QTRY_VERIFY(app.windowManager().isMiniPlayerVisible());
    // The panel holds the mini player.
    auto* panel = qobject_cast<MiniPlayerPanelController*>(app.windowManager().miniPlayerPanelController());
    QVERIFY(panel);
    QVERIFY(panel->panelWidget()->findChild<MiniPlayerView*>());
    // The same entry changes its label with the panel's visibility, so it has to be looked up
    // under its new text.
    QVERIFY(menuItem(view, QStringLiteral("Hide Mini Player")));
    menuItem(view, QStringLiteral("Hide Mini Player"))->trigger();
    QTRY_VERIFY(!app.windowManager().isMiniPlayerVisible());

    machine.signInThroughTheBrowser();
    menuItem(view, QStringLiteral("Sign Out"))->trigger();
    QTRY_VERIFY(!app.appState().account().isSignedIn());
    QVERIFY(menuItem(view, QStringLiteral("Sign In…")));

    menuItem(view, QStringLiteral("Quit Lectoria"))->trigger();
    QVERIFY(app.delegate().hasTerminated());
    QCOMPARE(machine.eventLoopEnds, 1);
}

void LectoriaAppTest::accountLine_data()
{
    QTest::addColumn<std::optional<AccountUser>>("user");
    QTest::addColumn<QString>("line");
    const QStringList relays { QStringLiteral("privaterelay.example.com") };
    auto user = [](const QString& email, std::optional<QString> name) {
        AccountUser made;
        made.email = email;
        made.name = std::move(name);
        return std::optional<AccountUser>(made);
    };
    QTest::newRow("no user data") << std::optional<AccountUser>() << "Signed in";
    QTest::newRow("address as stored, name or not")
        << user(QStringLiteral("Ada@Example.org"), QStringLiteral("Ada")) << "Ada@Example.org";
    QTest::newRow("relay address with a name")
        << user(QStringLiteral("x1@PrivateRelay.example.com"), QStringLiteral("Ada")) << "Ada";
    QTest::newRow("relay address without a name")
        << user(QStringLiteral("x1@privaterelay.example.com"), std::nullopt) << "Apple Account";
}

void LectoriaAppTest::accountLine()
{
    QFETCH(std::optional<AccountUser>, user);
    QFETCH(QString, line);
    QCOMPARE(MenuBarView::accountLine(user, { QStringLiteral("privaterelay.example.com") }), line);
}

void LectoriaAppTest::hotKeyFollowsItsSetting()
{
    {
        // Under the test host the hot key stays off whatever the setting says.
        Machine machine;
        // The inner block ends the first Machine and its application before the second is
        // launched, so two applications never exist side by side.
        LectoriaApp& app = machine.launch(false, true);
        // The setting is on from the start, so the hot key being off can only be due to the
        // test-host flag.
        QVERIFY(app.appState().settings().isGlobalSelectionHotKeyEnabled);
        QVERIFY(!app.hotKeyController().isEnabled());
    }
    Machine machine;
    LectoriaApp& app = machine.launch(false, false);
    QVERIFY(app.hotKeyController().isEnabled());
    // Turned off on the settings screen: off at once; on again: on.
    app.appState().updateSettings(
        [](DesktopAppSettings& settings) { settings.isGlobalSelectionHotKeyEnabled = false; });
    // Checked without waiting: the controller has to follow before updateSettings returns.
    QVERIFY(!app.hotKeyController().isEnabled());
    app.appState().updateSettings([](DesktopAppSettings& settings) { settings.isGlobalSelectionHotKeyEnabled = true; });
    QVERIFY(app.hotKeyController().isEnabled());
    // The windows must be given this very controller; a second one would not show the state that
    // the setting has just changed.
    QCOMPARE(app.uiContext().hotKey, &app.hotKeyController());
}

// Supplies main with the Qt application object that the widgets, the clipboard and the event loop
// need. The moc include after it is required because a class with Q_OBJECT is defined in a source
// file.
QTEST_MAIN(LectoriaAppTest)
#include "tst_lectoriaapp.moc"
