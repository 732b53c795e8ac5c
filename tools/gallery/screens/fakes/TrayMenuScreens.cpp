// The tray icon's menu as it opens, signed out without selection capture, and signed in with an
// error line and updates, over the real application objects in a private home; and the answer to a
// check for updates that found a verified download.
#include "FakeAudioQueuePlayer.h"
#include "FakeWorkspaceMonitor.h"
#include "Gallery.h"
#include "MemorySecretBackend.h"
#include "ScriptedHTTPServer.h"
#include "TempHome.h"

#include "account/KeychainTokenStore.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"
#include "app/AppUpdateManager.h"
#include "app/Diagnostics.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "platform/desktop/URLOpener.h"
#include "shell/LectoriaApp.h"
#include "shell/MenuBarView.h"
#include "shell/UpdateAlerts.h"
#include "ui/kit/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>

namespace lectoria::gallery {

namespace {

class NoBrowser final : public URLOpener {
public:
    void open(const QUrl&) override { }
};

class FixedTrust final : public AccessibilityTrust {
public:
    explicit FixedTrust(bool trusted)
        : m_trusted(trusted)
    {
    }
    bool isTrusted() override { return m_trusted; }
    bool requestTrust() override { return m_trusted; }

private:
    bool m_trusted;
};

class IdleUpdater final : public Updater {
public:
    void start() override { }
    void checkForUpdates() override { }
};

struct Look {
    bool signedIn = false;
    bool trusted = false;
    bool updates = false;
    std::optional<QString> error;
};

// Keeps the application alive as long as the picture of its menu.
class TrayMenuPage final : public QWidget {
public:
    explicit TrayMenuPage(const Look& look)
    {
        server.setHandler([](const test::ScriptedHTTPServer::Request& request) {
            if (request.path.endsWith("/api/auth/me"))
                return test::ScriptedHTTPServer::Response::json(200,
                    R"({"id":"u1","email":"ada.lovelace@example.org","name":"Ada","isVerified":true,)"
                    R"("hasAppleId":false,"hasGoogleId":false})");
            return test::ScriptedHTTPServer::Response::json(200, "{}");
        });
        const KeychainTokenStore tokens(
            QStringLiteral("app.lectoria.gallery"), QStringLiteral("auth.session"), &secrets);
        if (look.signedIn)
            tokens.save(TokenSet { QStringLiteral("access"), QStringLiteral("refresh"), referenceDateNow() + 3600 });
        LectoriaApp::Environment environment;
        environment.appState.apiBaseURL = server.baseURL();
        environment.appState.urlOpener = &browser;
        environment.appState.accountOptions.tokenStore = tokens;
        environment.appState.audioEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        environment.appState.diagnostics = &diagnostics;
        environment.workspace = std::make_unique<test::FakeWorkspaceMonitor>();
        environment.isRunningTests = true;
        environment.endEventLoop = [] {};
        AppUpdateManager::Settings updates;
        if (look.updates)
            updates = { QStringLiteral("https://updates.example.org/appcast.xml"), QStringLiteral("key") };
        environment.updates = std::make_unique<AppUpdateManager>(
            updates, false, [](const AppUpdateManager::Settings&) { return std::make_unique<IdleUpdater>(); });
        environment.accessibilityTrust = std::make_unique<FixedTrust>(look.trusted);
        app = std::make_unique<LectoriaApp>(std::move(environment));
        const bool settled = QTest::qWaitFor(
            [&] {
                return app->appState().account().hasCheckedSession()
                    && (!look.signedIn || app->appState().account().user());
            },
            5000);
        if (!settled)
            qWarning("the account did not settle");
        if (look.error)
            app->appState().setLastErrorMessage(look.error);

        MenuBarView& view = app->menuBarView();
        // The application's dark palette, as the running application has it when the menu opens.
        QPalette dark = Palette::qtPalette(ColorScheme::dark);
        dark.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
        view.menu()->setPalette(dark);
        view.menuWillAppear();
        QMenu* menu = view.menu();
        menu->ensurePolished();
        menu->resize(menu->sizeHint());
        auto* picture = new QLabel(this);
        picture->setPixmap(menu->grab());
        picture->setAccessibleName(QStringLiteral("Tray menu"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(picture);
    }

    test::TempHome home;
    test::ScriptedHTTPServer server;
    test::MemorySecretBackend secrets;
    NoBrowser browser;
    Diagnostics diagnostics;
    std::unique_ptr<LectoriaApp> app;
};

const Registration signedOut(
    "tray-menu-signed-out", [](const Scene&) -> QWidget* { return new TrayMenuPage(Look {}); }, { ColorScheme::dark });

const Registration signedIn("tray-menu-signed-in",
    [](const Scene&) -> QWidget* {
        Look look;
        look.signedIn = true;
        look.trusted = true;
        look.updates = true;
        look.error = QStringLiteral("Lectoria couldn't open “Tom & Jerry.pdf”.");
        return new TrayMenuPage(look);
    },
    { ColorScheme::dark });

const Registration updateFound("update-found",
    [](const Scene&) -> QWidget* {
        auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Software Update"),
            QStringLiteral("A new version of Lectoria is available!"));
        alert->setInformativeText(UpdateAlerts::foundText(UpdateItem { QStringLiteral("1.3.0"), QStringLiteral("1.3"),
            QStringLiteral("/home/ada/.cache/LectoriaMac/Updates/Lectoria-1.3.0.tar.gz") }));
        return alert;
    },
    { ColorScheme::dark });

} // namespace

} // namespace lectoria::gallery
