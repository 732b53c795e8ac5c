// The settings section, signed out and signed in, with its voice picker open, over the real
// coordinator in a private home (a silent audio engine, a scripted service, keys kept in memory).
#include "FakeAudioQueuePlayer.h"
#include "Gallery.h"
#include "GalleryFixtures.h"
#include "ScriptedHTTPServer.h"
#include "TempHome.h"

#include "account/KeychainTokenStore.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"
#include "app/AppState.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "base/AtomicFile.h"
#include "mainwindow/ErrorLine.h"
#include "mainwindow/ErrorStrip.h"
#include "mainwindow/screens/SettingsScreen.h"
#include "platform/desktop/URLOpener.h"
#include "platform/keyring/SecretBackend.h"
#include "ui/kit/Popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace lectoria::gallery {

namespace {

class MemorySecrets final : public SecretBackend {
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override
    {
        const auto found = m_items.find({ service, account });
        return found == m_items.end() ? std::nullopt : std::optional<QByteArray>(found->second);
    }
    bool store(const QString& service, const QString& account, const QByteArray& secret) override
    {
        m_items[{ service, account }] = secret;
        return true;
    }
    void clear(const QString& service, const QString& account) override { m_items.erase({ service, account }); }

private:
    std::map<std::pair<QString, QString>, QByteArray> m_items;
};

class NoBrowser final : public URLOpener {
public:
    void open(const QUrl&) override { }
};

struct Look {
    bool signedIn = false;
    bool trusted = false;
    bool hotKeyTaken = false;
    bool opensAtLogin = false;
    bool updates = false;
    std::optional<QString> error;
    DesktopAppSettings settings;
};

// A page that keeps the coordinator alive as long as the screen drawn over it.
class SettingsPage final : public QWidget {
public:
    explicit SettingsPage(const Look& look)
    {
        server.setHandler([](const test::ScriptedHTTPServer::Request& request) {
            if (request.path.endsWith("/api/auth/me"))
                return test::ScriptedHTTPServer::Response::json(200,
                    R"({"id":"u1","email":"ada.lovelace@example.org","name":"Ada","isVerified":true,)"
                    R"("hasAppleId":false,"hasGoogleId":false})");
            return test::ScriptedHTTPServer::Response::json(200, "{}");
        });
        writeFileAtomically(
            home.dataHome() + QStringLiteral("/LectoriaMac/desktop-settings.json"), look.settings.encoded());
        const KeychainTokenStore tokens(
            QStringLiteral("app.lectoria.gallery"), QStringLiteral("auth.session"), &secrets);
        if (look.signedIn)
            tokens.save(TokenSet { QStringLiteral("access"), QStringLiteral("refresh"), referenceDateNow() + 3600 });
        diagnostics = std::make_unique<Diagnostics>();
        AppState::Environment environment;
        environment.apiBaseURL = server.baseURL();
        environment.urlOpener = &browser;
        environment.accountOptions.tokenStore = tokens;
        environment.audioEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        environment.diagnostics = diagnostics.get();
        state = std::make_unique<AppState>(settingsStore, std::move(environment));
        const bool settled = QTest::qWaitFor(
            [&] { return state->account().hasCheckedSession() && (!look.signedIn || state->account().user()); }, 5000);
        if (!settled)
            qWarning("the account did not settle");
        if (look.error)
            state->setLastErrorMessage(look.error);

        SettingsScreenServices services;
        const bool trusted = look.trusted;
        services.readAccessibilityTrust = [trusted]() -> QCoro::Task<bool> { co_return trusted; };
        const bool taken = look.hotKeyTaken;
        services.isHotKeyUnavailable = [taken] { return taken; };
        const bool updates = look.updates;
        services.isUpdaterConfigured = [updates] { return updates; };
        services.loginItem = AutostartEntry(home.configHome() + QStringLiteral("/autostart"));
        if (look.opensAtLogin)
            services.loginItem.registerEntry();
        services.version = QStringLiteral("1.4 (212)");
        screen = new SettingsScreen(*state, std::move(services), new ErrorStrip(ErrorLine::from(*state)), this);
        screen->setBottomContentMargin(104);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
    }

    ~SettingsPage() override
    {
        // The views go before the models they show.
        delete screen;
        state->prepareToQuit();
    }

    test::TempHome home;
    test::ScriptedHTTPServer server;
    MemorySecrets secrets;
    NoBrowser browser;
    DesktopSettingsStore settingsStore;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<AppState> state;
    SettingsScreen* screen = nullptr;
};

// The whole column at once: tall enough that nothing scrolls.
constexpr QSize wholeColumn { 900, 1480 };

const Registration signedOut(
    "settings-signed-out", [](const Scene&) -> QWidget* { return new SettingsPage(Look {}); }, { ColorScheme::light },
    wholeColumn);

const Registration signedIn(
    "settings-signed-in",
    [](const Scene&) -> QWidget* {
        Look look;
        look.signedIn = true;
        look.trusted = true;
        look.opensAtLogin = true;
        look.updates = true;
        look.settings.playbackSpeed = 1.25;
        look.settings.readerFontFamily = DesktopReaderFontFamily::serif;
        look.settings.readerFontSize = 20;
        look.settings.followPlayback = false;
        return new SettingsPage(look);
    },
    { ColorScheme::light }, wholeColumn);

// Hand-edited values (a speed between the choices, a half-point size), the shortcut taken by
// another application, and a failure on the error strip.
const Registration edgeCases(
    "settings-edge-cases",
    [](const Scene&) -> QWidget* {
        Look look;
        look.hotKeyTaken = true;
        look.settings.playbackSpeed = 1.1;
        look.settings.readerFontSize = 17.5;
        look.error = QStringLiteral("You don't have permission to save the file.");
        return new SettingsPage(look);
    },
    { ColorScheme::light }, wholeColumn);

// A window narrower than the column, scrolled to the end: captions wrap, the last row clears the
// player card's room.
const Registration narrow(
    "settings-narrow-scrolled",
    [](const Scene&) -> QWidget* {
        auto* page = new SettingsPage(Look {});
        page->resize(560, 760);
        page->show();
        QApplication::processEvents();
        QScrollBar* bar = page->screen->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        return page;
    },
    { ColorScheme::light }, QSize(560, 760));

const Registration voicePicker(
    "settings-voice-picker",
    [](const Scene&) -> QWidget* {
        auto* page = new SettingsPage(Look {});
        page->resize(900, 760);
        page->show();
        QApplication::processEvents();
        page->screen->toggleVoicePicker();
        if (auto* popover = page->screen->findChild<Popover*>())
            embedPopoverAbove(popover, page->screen->voiceButton(), page);
        return page;
    },
    { ColorScheme::light }, QSize(900, 760));

} // namespace

} // namespace lectoria::gallery
