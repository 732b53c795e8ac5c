/*
 * Creates the application's objects, connects them, and drives its start and its end. The
 * constructor fills the gaps in the given environment with desktop implementations, then builds
 * the state, the window manager, the commands, the windows and the menu in the order they need one
 * another. finishLaunching opens the main window, adds the tray icon and installs the action that
 * opens the window again. The static hooks of AppDelegate hold plain pointers to members of this
 * object, so the destructor clears them before anything else. Later starts arrive as short text
 * messages, which are written and read at the end of the code.
 */
#include "shell/LectoriaApp.h"

#include "app/AppUpdateManager.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "app/ReadWithLectoriaService.h"
#include "app/SelectionCaptureFlow.h"
#include "app/WindowManager.h"
#include "base/WorkerThreads.h"
#include "capture/DesktopGlobalShortcut.h"
#include "capture/GlobalSelectionHotKeyController.h"
#include "documents/epub/EPUBLoader.h"
#include "documents/word/LibreOfficeConverter.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/screens/SignInView.h"
#include "platform/PlatformInfo.h"
#include "platform/WaylandSession.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "platform/a11y/AccessibilityWorkspaceMonitor.h"
#include "platform/desktop/DesktopURLOpener.h"
#include "platform/desktop/MailComposer.h"
#include "platform/x11/X11WorkspaceMonitor.h"
#include "player/MiniPlayerEnvironment.h"
#include "player/MiniPlayerView.h"
#include "shell/AccessibilityQuestion.h"
#include "shell/AppCommands.h"
#include "shell/ApplicationWindows.h"
#include "shell/MainWindowFrame.h"
#include "shell/MenuBarView.h"
#include "shell/SignInWindowFrame.h"
#include "shell/TrayIcon.h"
#include "shell/UpdateAlerts.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/WindowPaletteFollower.h"
#include "windows/DesktopSystemSound.h"
#include "windows/FileDialogDocumentChooser.h"
#include "windows/MiniPlayerPanelController.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QThreadPool>

// Q_INIT_RESOURCE must be used outside any namespace; a static library's resources are not
// registered on their own.
static void registerAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace lectoria {

LectoriaApp::LectoriaApp(QObject* parent)
    : LectoriaApp(Environment(), parent)
{
}

// The comma expression in the initializer registers the resources before the AppDelegate is built.
// A service the environment brings is used as it is, and a missing one is created. What is created
// stays in a member, because AppState is given only a plain pointer to it.
LectoriaApp::LectoriaApp(Environment environment, QObject* parent)
    : QObject(parent)
    , m_delegate((registerAppResources(), std::make_unique<AppDelegate>()))
    , m_settingsStore(std::make_unique<DesktopSettingsStore>())
{
    // Before any view's settings are read.
    Preferences::keepUnreadableFileAside();
    AppState::Environment& stateEnvironment = environment.appState;
    m_accessibilityTrust = std::move(environment.accessibilityTrust);
    if (!m_accessibilityTrust) {
        // The question exists only along with the desktop's trust, which asks it through a guarded
        // pointer: once the question has gone, the answer is no.
        m_accessibilityQuestion = std::make_unique<AccessibilityQuestion>();
        m_accessibilityTrust = std::make_unique<DesktopAccessibilityTrust>(
            [question = QPointer<AccessibilityQuestion>(m_accessibilityQuestion.get())]() -> QCoro::Task<bool> {
                if (!question)
                    co_return false;
                const bool agreed = co_await question->ask();
                co_return agreed;
            });
    }
    // The state can have a trust of its own; otherwise it shares the one that the menu and the
    // settings use.
    if (!stateEnvironment.accessibilityTrust)
        stateEnvironment.accessibilityTrust = m_accessibilityTrust.get();
    if (!stateEnvironment.urlOpener) {
        m_urlOpener = std::make_unique<DesktopURLOpener>();
        stateEnvironment.urlOpener = m_urlOpener.get();
    }
    if (!stateEnvironment.documentChooser) {
        m_documentChooser = std::make_unique<FileDialogDocumentChooser>();
        stateEnvironment.documentChooser = m_documentChooser.get();
    }
    if (!stateEnvironment.systemSound) {
        m_systemSound = std::make_unique<DesktopSystemSound>();
        stateEnvironment.systemSound = m_systemSound.get();
    }
    // Read before the environment is moved into AppState, because the context below needs the same
    // opener.
    URLOpener* urlOpener = stateEnvironment.urlOpener;
    m_appState = std::make_unique<AppState>(*m_settingsStore, std::move(stateEnvironment));

    // Three cases: a monitor from the environment is kept; under Wayland the accessibility monitor
    // is made and given an X11 monitor; otherwise the X11 monitor works alone.
    m_workspace = std::move(environment.workspace);
    if (!m_workspace && WaylandSession::isActive()) {
        // The compositor tells XWayland nothing of native windows; the accessibility bus hears of all.
        m_workspace = std::make_unique<AccessibilityWorkspaceMonitor>(QString::fromUtf8(BuildConfig::appID),
            std::make_unique<X11WorkspaceMonitor>(QString::fromUtf8(BuildConfig::appID)));
    }
    if (!m_workspace)
        m_workspace = std::make_unique<X11WorkspaceMonitor>(QString::fromUtf8(BuildConfig::appID));
    // The function returns the settings as they are at each call, and default ones once the state
    // has gone.
    m_windowManager = std::make_unique<WindowManager>(*m_workspace,
        [state = QPointer<AppState>(m_appState.get())] { return state ? state->settings() : DesktopAppSettings(); });
    // Unconfigured until the hooks are in place.
    m_hotKeyController = std::make_unique<GlobalSelectionHotKeyController>();

    m_updates = std::move(environment.updates);
    if (!m_updates)
        m_updates = std::make_unique<AppUpdateManager>();
    m_readService = std::make_unique<ReadWithLectoriaService>(*m_appState, *m_windowManager);
    // The desktop's own shortcut for Super+E runs `lectoria --read-selection`, which asks for this.
    m_readService->onCaptureSelection
        = [controller = QPointer<GlobalSelectionHotKeyController>(m_hotKeyController.get())] {
              if (controller)
                  controller->pressFromDesktop();
          };

    // Settled once here: the hot key, the entry on the bus and the main window's services all go
    // by this value.
    m_isRunningTests = environment.isRunningTests.value_or(PlatformInfo::isRunningTests());
    m_endEventLoop = std::move(environment.endEventLoop);
    if (!m_endEventLoop)
        m_endEventLoop = [] { QCoreApplication::quit(); };

    m_preferences = std::make_unique<Preferences>();
    m_appIcons = std::make_unique<AppIcons>();
    // The windows come before the commands, which keep a reference to them as their opener. The
    // commands' actions are then added to the windows, so that a window built later carries them
    // from its start.
    m_windows = std::make_unique<ApplicationWindows>();
    m_commands
        = std::make_unique<AppCommands>(*m_windowManager, m_appState->playback(), *m_windows, [this] { quit(); });
    m_windows->addApplicationActions(m_commands->applicationActions());
    MiniPlayerEnvironment miniPlayer = MiniPlayerEnvironment::from(*m_appState, *m_windowManager, *m_appIcons,
        m_windows.get(), MiniPlayerEnvironment::selectionCaptureFlow(*m_appState, *m_windowManager));
    // Has to be set before miniPlayer is moved into the content factory below; a later change
    // would not reach the panel.
    miniPlayer.player.shortcutTrigger = GlobalShortcutTrigger::from(*m_hotKeyController);
    m_windowManager->setMiniPlayerPanelFactory(
        MiniPlayerPanelController::factory(MiniPlayerView::contentFactory(std::move(miniPlayer))));

    // The context holds plain pointers to objects owned here. It goes to the window contents and
    // the menu, so both have to be gone before those objects are.
    m_context.appState = m_appState.get();
    m_context.windowManager = m_windowManager.get();
    m_context.account = &m_appState->account();
    m_context.updates = m_updates.get();
    m_context.hotKey = m_hotKeyController.get();
    m_context.preferences = m_preferences.get();
    m_context.appIcons = m_appIcons.get();
    m_context.urlOpener = urlOpener;
    m_context.windowOpener = m_windows.get();

    m_mailComposer = std::make_unique<DesktopMailComposer>();
    // Kept as a function, so the services are gathered when a main window is built and not now.
    m_mainContent
        = [this](const UiContext& context) -> QWidget* { return new MainWindowView(context, mainWindowServices()); };
    m_signInContent = [](const UiContext& context) -> QWidget* { return new SignInView(*context.account); };
    // Registering builds nothing yet; the lambdas run when openWindow first asks for the id, and
    // again after the window was closed.
    m_windows->registerWindow(mainWindowID, [this] { return makeMainWindow(); });
    m_windows->registerWindow(signInWindowID, [this] { return makeSignInWindow(); });

    MenuBarView::ReadSelection readSelection
        = [state = QPointer<AppState>(m_appState.get()), manager = QPointer<WindowManager>(m_windowManager.get())](
              std::function<void()> completion) {
              if (state && manager)
                  startSelectionCapture(*state, *manager, std::move(completion));
          };
    m_menuBarView
        = std::make_unique<MenuBarView>(m_context, *m_accessibilityTrust, std::move(readSelection), [this] { quit(); });
    // Without an updater there is nothing to alert about, and m_updateAlerts stays null.
    if (Updater* updater = m_updates->updaterController())
        m_updateAlerts = std::make_unique<UpdateAlerts>(*updater);

    // Comes only now because the hooks take plain pointers to the members created above.
    installHooks();

    // The hot key follows its setting: configured now, and again whenever the setting changes.
    m_hotKeySetting = m_appState->settings().isGlobalSelectionHotKeyEnabled;
    configureHotKey();
    connect(m_appState.get(), &AppState::settingsChanged, this, [this] {
        const bool setting = m_appState->settings().isGlobalSelectionHotKeyEnabled;
        // Compared with the value applied last, so that a change to some other setting does not
        // configure the shortcut again.
        if (setting == m_hotKeySetting)
            return;
        m_hotKeySetting = setting;
        configureHotKey();
    });
}

bool LectoriaApp::isHotKeyWanted() const
{
    // The test host is looked at only when the setting is on.
    return m_appState->settings().isGlobalSelectionHotKeyEnabled && !m_isRunningTests;
}

// Turning the setting off takes the same path as turning it on: configure gets the wanted state
// and the action each time.
void LectoriaApp::configureHotKey()
{
    m_hotKeyController->configure(isHotKeyWanted(),
        [state = QPointer<AppState>(m_appState.get()), manager = QPointer<WindowManager>(m_windowManager.get())] {
            // Ignored while a capture runs.
            if (state && manager)
                startSelectionCapture(*state, *manager);
        });
}

LectoriaApp::~LectoriaApp()
{
    // The hooks hold the objects that go now.
    AppDelegate::clearHooks();
    // Super+E is the desktop's again until the next start.
    m_hotKeyController->release();
    // The tray icon shows the menu of m_menuBarView, so it goes first. The menu and the windows
    // use the objects in m_context, so they go before the remaining members are destroyed.
    m_trayIcon.reset();
    m_menuBarView.reset();
    m_windows.reset();
}

// Null until finishLaunching has run, and afterwards too where the desktop has no system tray.
TrayIcon* LectoriaApp::trayIcon() const
{
    return m_trayIcon.get();
}

void LectoriaApp::applyDarkAppearance()
{
    // Fusion paints its controls from the palette, so the dark palette set next shows in them.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(Palette::qtPalette(ColorScheme::dark));
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        WindowPaletteFollower::install(*application);
}

// The hooks are static, so they serve one LectoriaApp at a time: a second one would replace them,
// and the destructor of either clears them.
void LectoriaApp::installHooks()
{
    AppState* state = m_appState.get();
    WindowManager* manager = m_windowManager.get();
    ApplicationWindows* windows = m_windows.get();
    ReadWithLectoriaService* readService = m_readService.get();
    const bool runningTests = m_isRunningTests;
    AppDelegate::onDidFinishLaunching = [readService, runningTests] {
        // Under the test host the entry is not put on the bus.
        if (!runningTests)
            readService->registerServicesProvider();
    };
    AppDelegate::onWillTerminate = [state] { state->prepareToQuit(); };
    AppDelegate::onReopen = [manager] { requestMainWindow(*manager); };
    AppDelegate::onAuthCallback = [state, manager, windows](QString code, std::optional<QString> callbackState) {
        // The function passed on guards the windows with a QPointer, so calling it after they have
        // gone does nothing.
        handleAuthCallback(std::move(code), std::move(callbackState), *state, *manager,
            [window = QPointer<ApplicationWindows>(windows)] {
                if (window)
                    window->activateApplication();
            });
    };
}

// Filled afresh for each main window. The pointers and the lambdas in it refer to members of this
// object without guarding them, which holds because the destructor resets m_windows, and with it
// the main window, before those members go.
MainWindowServices LectoriaApp::mainWindowServices()
{
    MainWindowServices services;
    SettingsScreenServices& settings = services.settings;
    // The trust is asked for again each time the settings show and the application comes forward.
    settings.useAccessibilityTrust(*m_accessibilityTrust);
    settings.useHotKey(*m_hotKeyController);
    services.shortcutTrigger = GlobalShortcutTrigger::from(*m_hotKeyController);
    settings.readSelectionCommand = DesktopGlobalShortcut::userCommand();
    AppUpdateManager* updates = m_updates.get();
    settings.isUpdaterConfigured = [updates] { return updates->isConfigured(); };
    settings.checkForUpdates = [updates] { updates->checkForUpdates(); };
    settings.windowOpener = m_windows.get();
    services.mail = m_mailComposer.get();
    services.makeReport = []() -> QCoro::Task<QString> { co_return co_await Diagnostics::shared().makeReport(); };
    services.isRunningTests = m_isRunningTests;
    return services;
}

QWidget* LectoriaApp::makeMainWindow()
{
    QWidget* content = m_mainContent(m_context);
    // Each window gets a menu bar of its own over the shared actions, so closing one window leaves
    // the actions in place for the next.
    return new MainWindowFrame(*m_windowManager, content, m_commands->makeMenuBar(nullptr));
}

QWidget* LectoriaApp::makeSignInWindow()
{
    return new SignInWindowFrame(m_signInContent(m_context));
}

// The delegate's launch steps come first, then the window, the tray icon and last the action that
// opens the window again. The hooks are already installed by the constructor at this point.
void LectoriaApp::finishLaunching(const AppDelegate::LaunchSteps& steps)
{
    m_delegate->applicationDidFinishLaunching(steps);
    // Document conversions and book loads of a run that crashed left their folders (the user's
    // documents among them) in the temporary folder.
    QThreadPool::globalInstance()->start(WorkerThreads::prepared([] {
        // Deleting folders can take a while, so it runs on a pool thread and does not hold up the
        // main window.
        LibreOfficeConverter::removeLeftoverFolders();
        removeStaleBookFolders();
    }));
    m_windows->openWindow(mainWindowID);
    showTrayIcon();
    // Without a tray the action is installed all the same: a later start reopens the main window.
    installOpenMainWindowAction();
}

void LectoriaApp::showTrayIcon()
{
    // An icon that is there already is kept, so a repeated call changes nothing.
    if (m_trayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // A click opens the same menu where the tray reports clicks rather than showing it.
    m_trayIcon
        = std::make_unique<TrayIcon>(m_menuBarView->menu(), [this] { m_menuBarView->menu()->popup(QCursor::pos()); });
}

void LectoriaApp::installOpenMainWindowAction()
{
    const QPointer<ApplicationWindows> windows(m_windows.get());
    const std::function<void()> open = [windows] {
        if (windows)
            windows->openWindow(mainWindowID);
    };
    m_windowManager->setOpenMainWindowAction(open);
    // The main window may have been wanted before there was an action to open it with. The mark is
    // cleared before the window is shown, so the wish is served once.
    if (m_windowManager->isMainWindowWanted()) {
        m_windowManager->setMainWindowWanted(false);
        m_windowManager->showMainWindow(open);
    }
}

// The Quit command, the menu's quit and displayLost all end here. The delegate is told first,
// while the objects still exist and before the event loop is asked to end.
void LectoriaApp::quit()
{
    m_delegate->applicationWillTerminate();
    m_endEventLoop();
}

// Gives the shortcut back before anything else. The destructor calls release again, so release has
// to bear a second call.
void LectoriaApp::displayLost()
{
    m_hotKeyController->release();
    quit();
}

void LectoriaApp::handleLaterStart(const QStringList& urls)
{
    // A start without links only asks for the application to come forward, so it is treated as a
    // reopen.
    if (urls.isEmpty())
        m_delegate->applicationShouldHandleReopen();
    else
        AppDelegate::handleOpenedURLs(urls);
}

// The message is a word on the first line and then one URL per line: two links give “open” and two
// more lines, no links give “reopen” alone. There is no line break at the end, since the reader
// would take it for an empty URL.
QByteArray LectoriaApp::laterStartMessage(const QStringList& urls)
{
    QByteArray message = urls.isEmpty() ? QByteArrayLiteral("reopen") : QByteArrayLiteral("open");
    for (const QString& url : urls) {
        // A line break would split it; no URL holds one.
        if (!url.contains(u'\n') && !url.contains(u'\r') && !url.contains(QChar(0)))
            message += '\n' + url.toUtf8();
    }
    return message;
}

// Reads what laterStartMessage writes, so the two have to change together. split gives at least
// one element even for an empty message, so first() can be called without a check.
void LectoriaApp::handleLaterStartMessage(const QByteArray& message)
{
    const QList<QByteArray> lines = message.split('\n');
    if (lines.size() == 1 && lines.first() == "reopen") {
        handleLaterStart({});
        return;
    }
    // Drops a message that starts with another word, and also a “reopen” with further lines, which
    // fails the test above.
    if (lines.first() != "open")
        return;
    QStringList urls;
    // Starts after the word. An “open” without lines, which laterStartMessage writes when it had
    // to leave out every URL, gives an empty list; the check below stops it there, as
    // handleLaterStart would take an empty list for a reopen.
    for (qsizetype index = 1; index < lines.size(); ++index)
        urls.append(QString::fromUtf8(lines[index]));
    if (!urls.isEmpty())
        handleLaterStart(urls);
}

} // namespace lectoria
