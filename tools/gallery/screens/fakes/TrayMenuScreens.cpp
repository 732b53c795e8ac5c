// The tray icon's menu as it opens, signed out without selection capture, after the question to turn
// it on was declined, and signed in with an error line and updates, over the real application objects
// in a private home; the question itself; and the answer to a check for updates that found a verified
// download.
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
#include "shell/AccessibilityQuestion.h"
#include "shell/LectoriaApp.h"
#include "shell/MenuBarView.h"
#include "shell/TrayIcon.h"
#include "shell/UpdateAlerts.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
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
    QCoro::Task<bool> requestTrust() override { co_return m_trusted; }

private:
    bool m_trusted;
};

class IdleUpdater final : public Updater {
public:
    void start() override { }
    void checkForUpdates() override { }
};

// A desktop panel of one colour, with the tray icon near its right end as the application draws it
// for a panel that declares `ink` (or none).
class PanelStrip final : public QWidget {
public:
    PanelStrip(QColor background, std::optional<QColor> ink, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_background(background)
        , m_ink(ink)
    {
        setFixedHeight(32);
        setMinimumWidth(320);
    }
    // Where the icon sits, for the menu that opens under it.
    QRect iconRect() const { return QRect(width() - 70, 5, 22, 22); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
        TrayIcon::icon(m_ink).paint(&painter, iconRect());
        // A neighbour: the panel's clock in its own ink.
        const QColor clockInk = m_ink.value_or(m_background.lightnessF() > 0.5 ? QColor(0x2e, 0x34, 0x36) : Qt::white);
        painter.setPen(clockInk);
        painter.setFont(UiFont::system(13, FontWeight::medium));
        painter.drawText(QRect(width() - 40, 0, 36, height()), Qt::AlignCenter, QStringLiteral("9:41"));
    }

private:
    QColor m_background;
    std::optional<QColor> m_ink;
};

struct Look {
    bool signedIn = false;
    bool trusted = false;
    bool updates = false;
    std::optional<QString> error;
    // The panel the menu opens from: none for the menu alone.
    std::optional<QColor> panel;
    std::optional<QColor> panelInk;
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
        if (!look.panel) {
            auto* layout = new QHBoxLayout(this);
            layout->setContentsMargins(24, 24, 24, 24);
            layout->addWidget(picture);
            return;
        }
        // The panel at the top of the screen, the menu open under the icon; below, the same panel
        // when its tray declares no ink.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 24);
        layout->setSpacing(0);
        auto* declared = new PanelStrip(*look.panel, look.panelInk, this);
        const int width = std::max(420, menu->width() + 140);
        declared->setFixedWidth(width);
        layout->addWidget(declared);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 2, 0, 0);
        row->addStretch(1);
        row->addWidget(picture, 0, Qt::AlignTop);
        // Its right edge under the icon's, as a menu opened near the screen's edge lies.
        row->addSpacing(48);
        layout->addLayout(row);
        layout->addSpacing(24);
        auto* undeclared = new PanelStrip(*look.panel, std::nullopt, this);
        undeclared->setFixedWidth(width);
        layout->addWidget(undeclared);
        setAutoFillBackground(true);
        QPalette wallpaper = palette();
        wallpaper.setColor(QPalette::Window, QColor(0x5d, 0x6d, 0x7e));
        setPalette(wallpaper);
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

// The light panel of a light desktop theme and the dark one of a dark theme, each declaring its ink.
const Registration onPanel("tray-menu-on-panel", [](const Scene& scene) -> QWidget* {
    Look look;
    const bool light = scene.scheme == ColorScheme::light;
    look.panel = light ? QColor(0xf6, 0xf5, 0xf4) : QColor(0x24, 0x24, 0x24);
    look.panelInk = light ? QColor(0x2e, 0x34, 0x36) : QColor(0xee, 0xee, 0xec);
    return new TrayMenuPage(look);
});

// Enable Selection Capture chosen, the question declined.
const Registration selectionCaptureDeclined("tray-menu-selection-capture-declined",
    [](const Scene&) -> QWidget* {
        Look look;
        look.error = MenuBarView::approvalMessage;
        return new TrayMenuPage(look);
    },
    { ColorScheme::dark });

// What Enable Selection Capture, the settings' Turn on… and the first capture without accessibility ask.
const Registration accessibilityQuestion("accessibility-question",
    [](const Scene&) -> QWidget* { return AccessibilityQuestion::makeBox(); }, { ColorScheme::light });

const Registration updateFound("update-found",
    [](const Scene&) -> QWidget* {
        return UpdateAlerts::makeAlert(QStringLiteral("A new version of Lectoria is available!"),
            UpdateAlerts::foundText(UpdateItem { QStringLiteral("1.3.0"), QStringLiteral("1.3"),
                QStringLiteral("/home/ada/.cache/LectoriaMac/Updates/Lectoria-1.3.0.tar.gz") }));
    },
    { ColorScheme::light });

// A feed whose version holds markup: shown as the feed wrote it, with no link.
const Registration updateFoundWithMarkup("update-found-markup",
    [](const Scene&) -> QWidget* {
        return UpdateAlerts::makeAlert(QStringLiteral("A new version of Lectoria is available!"),
            UpdateAlerts::foundText(UpdateItem { QStringLiteral("1.3.0"),
                QStringLiteral("<b>1.3</b> <a href=\"https://example.org\">notes</a>"),
                QStringLiteral("/home/ada/.cache/LectoriaMac/Updates/Lectoria-1.3.0.tar.gz") }));
    },
    { ColorScheme::light });

} // namespace

} // namespace lectoria::gallery
