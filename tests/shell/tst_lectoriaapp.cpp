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
#include "app/WindowManager.h"
#include "base/UUIDText.h"
#include "platform/TerminationSignals.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "shell/AppCommands.h"
#include "shell/ApplicationWindows.h"
#include "shell/MainWindowFrame.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <csignal>

using namespace lectoria;
using State = PlaybackModel::State;

namespace {

class FixedTrust final : public AccessibilityTrust {
public:
    bool isTrusted() override { return trusted; }
    bool requestTrust() override { return trusted; }
    bool trusted = false;
};

} // namespace

// One user's machine with the reference service, and the application launched on it.
class Machine {
public:
    Machine()
        : service(reference::ReferenceService::Options())
        , keychainService(QStringLiteral("app.lectoria.tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        service.listen(0);
    }

    ~Machine() { app.reset(); }

    LectoriaApp& launch()
    {
        LectoriaApp::Environment environment;
        environment.appState.apiBaseURL = service.baseURL();
        environment.appState.urlOpener = &opener;
        environment.appState.accountOptions.signInPageURL = service.baseURL().resolved(QUrl(QStringLiteral("desktop")));
        environment.appState.accountOptions.tokenStore
            = KeychainTokenStore(keychainService, QStringLiteral("auth.session"), &secrets);
        auto fakeEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        engine = fakeEngine.get();
        environment.appState.audioEngine = std::move(fakeEngine);
        environment.appState.diagnostics = &diagnostics;
        environment.workspace = std::make_unique<test::FakeWorkspaceMonitor>();
        environment.isRunningTests = true;
        environment.endEventLoop = [this] { ++eventLoopEnds; };
        environment.updates = std::make_unique<AppUpdateManager>(AppUpdateManager::Settings {}, true, nullptr);
        environment.accessibilityTrust = std::make_unique<FixedTrust>();
        app = std::make_unique<LectoriaApp>(std::move(environment));
        app->windowManager().setMorphAnimated(false);
        // Settled: the start-up tasks have ended, so none runs on after the application is gone.
        const bool settled = QTest::qWaitFor(
            [this] { return app->appState().account().hasCheckedSession() && app->appState().library().isLoaded(); },
            20'000);
        if (!settled)
            qWarning("The application did not settle");
        return *app;
    }

    // Signs in through the browser flow: the page the application opened, submitted, and the
    // browser's return handed to the running application as a later start would.
    void signInThroughTheBrowser()
    {
        app->appState().account().beginBrowserSignIn(BrowserSignInMode::signIn);
        QVERIFY(!opener.opened.isEmpty());
        const QUrl callback
            = test::run(test::submitSignInPage(opener.opened.last(), QStringLiteral("ada@example.org")));
        app->handleLaterStartMessage(LectoriaApp::laterStartMessage({ callback.toString(QUrl::FullyEncoded) }));
        QTRY_VERIFY_WITH_TIMEOUT(app->appState().account().isSignedIn(), 20'000);
    }

    QString indexPath() const { return home.dataHome() + QStringLiteral("/LectoriaMac/Library/index.json"); }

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

    test::TempHome home;
    reference::ReferenceService service;
    test::MemorySecretBackend secrets;
    test::RecordingURLOpener opener;
    Diagnostics diagnostics;
    QString keychainService;
    test::FakeAudioQueuePlayer* engine = nullptr;
    int eventLoopEnds = 0;
    std::unique_ptr<LectoriaApp> app;
};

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
};

void LectoriaAppTest::launchOpensTheMainWindow()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    QStringList steps;
    AppDelegate::LaunchSteps launch;
    launch.applyAppearance = [&steps] { steps.append(QStringLiteral("appearance")); };
    launch.subscribeDiagnostics = [&steps] { steps.append(QStringLiteral("diagnostics")); };
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    app.finishLaunching(launch);
    QCOMPARE(steps, (QStringList { "appearance", "diagnostics" }));

    auto* main = qobject_cast<MainWindowFrame*>(app.windows().window(LectoriaApp::mainWindowID));
    QVERIFY(main);
    QCOMPARE(main->windowTitle(), QStringLiteral("Lectoria"));
    QVERIFY(main->isVisible());
    QCOMPARE(main->centralWidget()->minimumSize(), QSize(1000, 620));
    QCOMPARE(main->centralWidget()->size(), QSize(1180, 760));
    // A light window in a dark application.
    QVERIFY(main->palette().color(QPalette::Window).lightness() > 200);
    QTRY_COMPARE(app.windowManager().mainWindow(), main->windowHandle());
    QVERIFY(app.windowManager().openMainWindowAction());
}

void LectoriaAppTest::windowsOpenOnceAndComeForward()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
    QSignalSpy created(&app.windows(), &ApplicationWindows::windowCreated);
    app.windows().openWindow(LectoriaApp::mainWindowID);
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
    for (QMenu* menu : main->menuBar()->findChildren<QMenu*>()) {
        if (menu->title() == QStringLiteral("Find"))
            findMenu = menu;
    }
    QVERIFY(findMenu);
    QVERIFY(!findMenu->menuAction()->isEnabled());
    QVERIFY(!find->isEnabled());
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
    QVERIFY(!app.windows().window(LectoriaApp::mainWindowID));
    settings->trigger();
    QCOMPARE(app.windowManager().mainWindowSection(), MainWindowSection::settings);
    QWidget* main = app.windows().window(LectoriaApp::mainWindowID);
    QVERIFY(main && main->isVisible());

    QAction* quit = app.commands().quitAction();
    QCOMPARE(quit->text(), QStringLiteral("Quit Lectoria"));
    QCOMPARE(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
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
    app.handleLaterStartMessage("reopen\nlectoria://auth/desktop?code=x");
    QCOMPARE(callbacks.size(), 1);
}

void LectoriaAppTest::mainWindowWantedBeforeTheOpenActionExists()
{
    Machine machine;
    LectoriaApp& app = machine.launch();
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

QTEST_MAIN(LectoriaAppTest)
#include "tst_lectoriaapp.moc"
