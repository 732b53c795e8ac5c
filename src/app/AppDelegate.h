#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace lectoria {

class AppState;
class WindowManager;

// The application's answers to the desktop's life-cycle messages: launch finished, quit, reopen,
// last window closed and opened URLs. It holds no application objects: each message runs a hook
// the application entry installed. GUI thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using Hook = std::function<void()>;
    using AuthCallbackHook = std::function<void(QString code, std::optional<QString> state)>;

    // Installing a hook replaces the one before.
    static inline Hook onDidFinishLaunching;
    static inline Hook onWillTerminate;
    static inline Hook onReopen;
    static inline AuthCallbackHook onAuthCallback;
    static void clearHooks();

    // What the launch does before the hook, in this order: the process-wide dark appearance, then the
    // crash and hang diagnostics.
    struct LaunchSteps {
        std::function<void()> applyAppearance;
        std::function<void()> subscribeDiagnostics;
    };

    // The browser's return to the application: lectoria://auth/desktop?code=…&state=…
    struct SignInCallback {
        QString code;
        std::optional<QString> state;
        bool operator==(const SignInCallback&) const = default;
    };

    explicit AppDelegate(QObject* parent = nullptr);

    void applicationDidFinishLaunching(const LaunchSteps& steps);
    // Runs the termination hook once, however many ways the quit arrives.
    void applicationWillTerminate();
    bool hasTerminated() const { return m_hasTerminated; }
    // The user asked for the application again (a second start); answers false: nothing else
    // is done for it.
    bool applicationShouldHandleReopen();
    // The application keeps running after its last window closes.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    // The first URL that is a sign-in callback goes to the callback hook; the rest are not looked at.
    static void handleOpenedURLs(const QStringList& urls);
    // The callback in `url` as written: scheme, host and path compared exactly on the raw text, the
    // first "code" non-empty, "state" absent without a value and empty with an empty one; "+" stays a
    // plus. None for anything else, a URL that does not break into components included.
    static std::optional<SignInCallback> signInCallback(QStringView url);

    static void runHook(const Hook& hook);

private:
    bool m_hasTerminated = false;
};

// Shows the main window through the installed open action, or remembers that it is wanted until the
// action exists.
void requestMainWindow(WindowManager& windowManager);

// Completes the browser sign-in in the background; on success shows the main window; in every case
// brings the application forward with `activateApplication`.
void handleAuthCallback(QString code, std::optional<QString> state, AppState& appState, WindowManager& windowManager,
    std::function<void()> activateApplication);

} // namespace lectoria
