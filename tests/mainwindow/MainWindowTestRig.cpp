/*
 * Builds the application's coordinator for window tests over fakes and a scripted HTTP server, and
 * lets a test fill the library or the player. The constructor scripts the server and saves the
 * tokens first, then creates the coordinator and runs the event loop until its session check and
 * library load have ended. The contexts handed out afterwards hold borrowed pointers to the rig's
 * members, so the rig must outlive the views built from them. The destructor tells the coordinator
 * to quit while those members still exist.
 */
#include "MainWindowTestRig.h"

#include "TaskRunner.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"

#include <QSettings>
#include <QTest>

namespace lectoria::test {

MainWindowTestRig::MainWindowTestRig(bool signedIn)
    : appIcons([](const QString&) { return std::optional<QIcon>(); })
{
    // The handler is in place before the coordinator exists, because the session check is part of
    // the coordinator's start-up.
    server.setHandler([](const ScriptedHTTPServer::Request& request) {
        if (request.path.endsWith("/api/auth/me")) {
            return ScriptedHTTPServer::Response::json(200,
                R"({"id":"u1","email":"ada@example.org","name":"Ada","isVerified":true,"hasAppleId":false,)"
                R"("hasGoogleId":false})");
        }
        return ScriptedHTTPServer::Response::json(200, "{}");
    });
    // Saved before the coordinator is made, so that its start-up check finds a session whose
    // expiry lies 3600 ahead of now.
    if (signedIn) {
        keychainItem.store().save(
            TokenSet { QStringLiteral("access-token"), QStringLiteral("refresh-token"), referenceDateNow() + 3600 });
    }
    diagnostics = std::make_unique<Diagnostics>();
    AppState::Environment environment;
    environment.apiBaseURL = server.baseURL();
    environment.urlOpener = &urlOpener;
    environment.accountOptions.tokenStore = keychainItem.store();
    environment.audioEngine = std::make_unique<FakeAudioQueuePlayer>();
    // A borrowed pointer: the header declares `diagnostics` before `state`, so it is destroyed
    // after the coordinator.
    environment.diagnostics = diagnostics.get();
    state = std::make_unique<AppState>(settingsStore, std::move(environment));
    // The settings are read through the coordinator at each call, so later changes are seen.
    windowManager = std::make_unique<WindowManager>(workspace, [this] { return state->settings(); });
    preferences = std::make_unique<Preferences>(
        std::make_unique<QSettings>(home.configHome() + QStringLiteral("/preferences.conf"), QSettings::IniFormat));
    // A timeout only warns; the rig is still handed to the test.
    if (!QTest::qWaitFor([this] { return state->account().hasCheckedSession() && state->library().isLoaded(); }))
        qWarning("the start-up tasks did not end");
}

MainWindowTestRig::~MainWindowTestRig()
{
    state->prepareToQuit();
}

UiContext MainWindowTestRig::context()
{
    UiContext context;
    context.appState = state.get();
    context.windowManager = windowManager.get();
    context.account = &state->account();
    context.preferences = preferences.get();
    context.appIcons = &appIcons;
    context.urlOpener = &urlOpener;
    context.windowOpener = &windowOpener;
    return context;
}

ArtworkEnvironment MainWindowTestRig::artwork()
{
    return ArtworkEnvironment::from(*state, appIcons);
}

LibraryItem MainWindowTestRig::addDocument(const QString& fileName, const QString& preview)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    // The last dot ends the title only when something precedes it: "notes.txt" has it at 5 and
    // becomes "notes", while ".profile" (0) and "notes" (-1) stay whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    item.title = dot > 0 ? fileName.left(dot) : fileName;
    item.source = TextCaptureRequest::Source::droppedFile;
    item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Documents/") + fileName);
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.measurements = TextMeasurements(QStringLiteral("Some words to read aloud."));
    if (!preview.isEmpty())
        item.textPreview = preview;
    state->library().insertNewItem(item);
    return item;
}

LibraryItem MainWindowTestRig::addText(TextCaptureRequest::Source source, const QString& title, const QString& preview)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = title;
    item.source = source;
    item.createdAt = QDateTime::currentDateTimeUtc();
    // Without a preview, the title is what gets measured.
    item.measurements = TextMeasurements(preview.isEmpty() ? title : preview);
    if (!preview.isEmpty())
        item.textPreview = preview;
    state->library().insertNewItem(item);
    return item;
}

std::optional<LibraryItem> MainWindowTestRig::readPastedText(const QString& text)
{
    // The player's item is looked up only after a true answer, so an earlier item is not returned
    // for a refused text.
    if (!run(state->readPastedText(text)))
        return std::nullopt;
    return state->playback().item();
}

void DesktopShortcutKeys::addRows()
{
    QTest::addColumn<QStringList>("said");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("label");
    const QStringList super { QStringLiteral("Super"), QStringLiteral("E") };
    const QStringList desktops { QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("R") };
    QTest::newRow("no words from the desktop") << QStringList { QString() } << super << QStringLiteral("Super+E");
    QTest::newRow("the portal's trigger")
        << QStringList { QStringLiteral("Ctrl+Alt+R") } << desktops << QStringLiteral("Ctrl+Alt+R");
    QTest::newRow("a trigger reported while shown")
        << QStringList { QString(), QStringLiteral("Ctrl+Alt+R") } << desktops << QStringLiteral("Ctrl+Alt+R");
    // Two reports in order: the last one decides, so Meta+Shift+S must be gone at the end.
    QTest::newRow("the trigger changed while shown") << QStringList { QStringLiteral("Meta+Shift+S"),
        QStringLiteral("Ctrl+Alt+R") } << desktops << QStringLiteral("Ctrl+Alt+R");
    QTest::newRow("the trigger gone while shown")
        << QStringList { QStringLiteral("Ctrl+Alt+R"), QString() } << super << QStringLiteral("Super+E");
}

} // namespace lectoria::test
