#pragma once

#include "AccountTestSupport.h"
#include "FakeAudioQueuePlayer.h"
#include "FakeWorkspaceMonitor.h"
#include "RecordingURLOpener.h"
#include "ScriptedHTTPServer.h"
#include "TempHome.h"

#include "app/AppState.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "app/WindowManager.h"
#include "library/LibraryItem.h"
#include "ui/artwork/ArtworkEnvironment.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/UiContext.h"
#include "ui/kit/WindowOpener.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace lectoria::test {

// Records which windows were opened and when the application was brought forward.
class RecordingWindowOpener final : public WindowOpener {
public:
    void openWindow(const QString& id) override { calls.append(QStringLiteral("open ") + id); }
    void activateApplication() override { calls.append(QStringLiteral("activate")); }
    QStringList calls;
};

// The hot key controller as the views learn the desktop's words for the shortcut's keys from it:
// `say` changes them and reports it, as the controller does when its portal reports a new trigger.
class DesktopShortcutKeys final : public QObject {
    Q_OBJECT
public:
    QString triggerDescription() const { return m_description; }
    GlobalShortcutTrigger trigger() { return GlobalShortcutTrigger::from(*this); }
    void say(const QString& description)
    {
        m_description = description;
        Q_EMIT isUnavailableChanged(false);
    }

    // The rows of a table over what the desktop says: `said` is what it says before the view is
    // made and then, in order, while the view shows; `keys` and `label` are how the view must name
    // the keys at the end, as caps and in a sentence.
    static void addRows();

Q_SIGNALS:
    void isUnavailableChanged(bool unavailable);

private:
    QString m_description;
};

// The application's long-lived objects as the main window receives them: the coordinator over a
// scripted service in a private home with its own keychain item (signed in or not), a window
// manager over a fake workspace, preferences in a temporary file, no application icons, and a
// window opener that records.
class MainWindowTestRig {
public:
    explicit MainWindowTestRig(bool signedIn = false);
    ~MainWindowTestRig();

    TempHome home;
    ScriptedHTTPServer server;
    ScopedKeychainItem keychainItem;
    RecordingURLOpener urlOpener;
    DesktopSettingsStore settingsStore;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<AppState> state;
    FakeWorkspaceMonitor workspace;
    std::unique_ptr<WindowManager> windowManager;
    std::unique_ptr<Preferences> preferences;
    AppIcons appIcons;
    RecordingWindowOpener windowOpener;

    UiContext context();
    ArtworkEnvironment artwork();

    // A reading of a dropped file named `fileName` put at the front of the library (no file is stored).
    LibraryItem addDocument(const QString& fileName, const QString& preview = {});
    // A reading from `source` (not a file) put at the front of the library.
    LibraryItem addText(TextCaptureRequest::Source source, const QString& title, const QString& preview = {});
    // Pasted text read as the application does: stored, current in the player. None when refused.
    std::optional<LibraryItem> readPastedText(const QString& text);
};

} // namespace lectoria::test
