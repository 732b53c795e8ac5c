#pragma once

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "ui/kit/UiContext.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace lectoria {

class AccessibilityQuestion;
class AccessibilityTrust;
class AppCommands;
class AppIcons;
class AppUpdateManager;
class GlobalSelectionHotKeyController;
class MailComposer;
struct MainWindowServices;
class ReadWithLectoriaService;
class MenuBarView;
class UpdateAlerts;
class ApplicationWindows;
class DesktopSettingsStore;
class DocumentChooser;
class Preferences;
class SystemSound;
class TrayIcon;
class URLOpener;
class WindowManager;
class WorkspaceMonitor;

// The application: builds the long-lived objects once, in order (the delegate, the settings store,
// the application state, the window manager, the hot key, the update manager, the desktop's Read
// Selected Text entry), installs the delegate's hooks, configures the hot key from the settings,
// and owns the windows "main" and "sign-in", the menu commands and the tray icon with its menu. GUI
// thread only; one per process.
class LectoriaApp final : public QObject {
    Q_OBJECT
public:
    // What the process provides; tests replace any of it.
    struct Environment {
        AppState::Environment appState;
        // Null: the X11 workspace (nothing without X11).
        std::unique_ptr<WorkspaceMonitor> workspace;
        // None: the test-host variable decides.
        std::optional<bool> isRunningTests;
        // Ends the event loop; null: the application's quit.
        std::function<void()> endEventLoop;
        // Null: the build settings decide.
        std::unique_ptr<AppUpdateManager> updates;
        // Null: the session's accessibility bus, turned on only when the user agrees to a question.
        std::unique_ptr<AccessibilityTrust> accessibilityTrust;
    };
    // A window's content, built each time its window opens.
    using ContentFactory = std::function<QWidget*(const UiContext& context)>;

    static inline const QString mainWindowID = QStringLiteral("main");
    static inline const QString signInWindowID = QStringLiteral("sign-in");

    explicit LectoriaApp(QObject* parent = nullptr);
    explicit LectoriaApp(Environment environment, QObject* parent = nullptr);
    ~LectoriaApp() override;

    // Fusion with the dark palette for the whole process; light windows set their own.
    static void applyDarkAppearance();

    AppDelegate& delegate() { return *m_delegate; }
    AppState& appState() { return *m_appState; }
    WindowManager& windowManager() { return *m_windowManager; }
    ApplicationWindows& windows() { return *m_windows; }
    AppCommands& commands() { return *m_commands; }
    AppUpdateManager& updates() { return *m_updates; }
    GlobalSelectionHotKeyController& hotKeyController() { return *m_hotKeyController; }
    ReadWithLectoriaService& readService() { return *m_readService; }
    // Whether the hot key is wanted: the setting, and not under the test host.
    bool isHotKeyWanted() const;
    MenuBarView& menuBarView() { return *m_menuBarView; }
    // Null without a tray on the desktop.
    TrayIcon* trayIcon() const;
    const UiContext& uiContext() const { return m_context; }
    bool isRunningTests() const { return m_isRunningTests; }

    void setMainWindowContent(ContentFactory factory) { m_mainContent = std::move(factory); }
    void setSignInWindowContent(ContentFactory factory) { m_signInContent = std::move(factory); }

    // The launch's end: the delegate's launch steps, the main window opened, the tray icon shown where
    // the desktop has a tray, and the open action installed (which honours a main window asked for
    // before).
    void finishLaunching(const AppDelegate::LaunchSteps& steps);
    // The open-main-window action for the window manager; when the main window was wanted before,
    // it is shown now.
    void installOpenMainWindowAction();
    // Quit: the termination hook (position, final save), then the event loop ends.
    // The display went away with the session: the desktop's shortcut entry goes at once (nothing
    // may be left to run once the process has ended), then the quit saves as always.
    void displayLost();
    void quit();
    // A later start of the application: its URLs, or a reopen when it gave none.
    void handleLaterStart(const QStringList& urls);
    // What a later start hands to the running application: "reopen", or "open" and a URL a line.
    static QByteArray laterStartMessage(const QStringList& urls);
    // The same read back; a message of another form is ignored.
    void handleLaterStartMessage(const QByteArray& message);

private:
    void installHooks();
    void configureHotKey();
    void showTrayIcon();
    QWidget* makeMainWindow();
    // What the main window's content needs beyond the context.
    MainWindowServices mainWindowServices();
    QWidget* makeSignInWindow();

    std::unique_ptr<AppDelegate> m_delegate;
    // Before the state, which asks through them; the question goes after the trust that asks it.
    std::unique_ptr<AccessibilityQuestion> m_accessibilityQuestion;
    std::unique_ptr<AccessibilityTrust> m_accessibilityTrust;
    std::unique_ptr<DesktopSettingsStore> m_settingsStore;
    std::unique_ptr<URLOpener> m_urlOpener;
    std::unique_ptr<DocumentChooser> m_documentChooser;
    std::unique_ptr<SystemSound> m_systemSound;
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<WorkspaceMonitor> m_workspace;
    std::unique_ptr<WindowManager> m_windowManager;
    std::unique_ptr<GlobalSelectionHotKeyController> m_hotKeyController;
    std::unique_ptr<AppUpdateManager> m_updates;
    std::unique_ptr<ReadWithLectoriaService> m_readService;

    bool m_isRunningTests;
    bool m_hotKeySetting = false;
    std::function<void()> m_endEventLoop;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<AppIcons> m_appIcons;
    std::unique_ptr<ApplicationWindows> m_windows;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<MailComposer> m_mailComposer;
    std::unique_ptr<MenuBarView> m_menuBarView;
    std::unique_ptr<UpdateAlerts> m_updateAlerts;
    std::unique_ptr<TrayIcon> m_trayIcon;
    UiContext m_context;
    ContentFactory m_mainContent;
    ContentFactory m_signInContent;
};

} // namespace lectoria
