// The settings section, signed out and signed in, with its voice picker or its font picker open,
// over the real coordinator in a private home (a silent audio engine, a scripted service, keys kept in memory).
#include "Gallery.h"
#include "GalleryApplication.h"
#include "GalleryFixtures.h"

#include "account/KeychainTokenStore.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"
#include "app/AppState.h"
#include "app/DesktopReaderFontFamily.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "base/AtomicFile.h"
#include "mainwindow/ErrorLine.h"
#include "mainwindow/ErrorStrip.h"
#include "mainwindow/screens/SettingsScreen.h"
#include "platform/desktop/URLOpener.h"
#include "platform/keyring/SecretBackend.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Popover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <optional>

namespace lectoria::gallery {

namespace {

struct Look {
    bool signedIn = false;
    bool trusted = false;
    bool hotKeyTaken = false;
    // Who holds Super+E on a Wayland desktop; none: the X11 grab.
    std::optional<SettingsScreenServices::HotKeyStatus> hotKeyStatus;
    bool opensAtLogin = false;
    bool updates = false;
    std::optional<QString> error;
    DesktopAppSettings settings;
};

// A page that keeps the coordinator alive as long as the screen drawn over it.
class SettingsPage final : public QWidget {
public:
    explicit SettingsPage(const Look& look)
        : application(look.signedIn, look.settings)
    {
        AppState* state = application.state.get();
        test::TempHome& home = application.home;
        if (look.error)
            state->setLastErrorMessage(look.error);

        SettingsScreenServices services;
        const bool trusted = look.trusted;
        services.readAccessibilityTrust = [trusted]() -> QCoro::Task<bool> { co_return trusted; };
        const bool taken = look.hotKeyTaken;
        services.isHotKeyUnavailable = [taken] { return taken; };
        if (const auto status = look.hotKeyStatus)
            services.hotKeyStatus = [status] { return *status; };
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
    }

    GalleryApplication application;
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

// The Shortcut row on a Wayland desktop: GNOME's keyboard settings hold Super+E; the user's own
// shortcut has it; the desktop offers no way at all.
SettingsScreenServices::HotKeyStatus waylandStatus(
    SettingsScreenServices::HotKeyStatus::Holder holder, SettingsScreenServices::HotKeyStatus::Problem problem)
{
    SettingsScreenServices::HotKeyStatus status;
    status.holder = holder;
    status.problem = problem;
    status.isHeldByDesktop = true;
    return status;
}

const Registration waylandKeyboardSettings(
    "settings-wayland-keyboard-settings",
    [](const Scene&) -> QWidget* {
        Look look;
        look.hotKeyStatus = waylandStatus(SettingsScreenServices::HotKeyStatus::Holder::keyboardSettings,
            SettingsScreenServices::HotKeyStatus::Problem::none);
        return new SettingsPage(look);
    },
    { ColorScheme::light }, wholeColumn);

// The desktop's portal holds the shortcut on keys of its own choosing: caps and caption name them.
const Registration waylandPortalKeys(
    "settings-wayland-portal-keys",
    [](const Scene&) -> QWidget* {
        Look look;
        auto status = waylandStatus(SettingsScreenServices::HotKeyStatus::Holder::desktopPortal,
            SettingsScreenServices::HotKeyStatus::Problem::none);
        status.trigger = QStringLiteral("Ctrl+Alt+R");
        look.hotKeyStatus = status;
        return new SettingsPage(look);
    },
    { ColorScheme::light }, wholeColumn);

const Registration waylandKeysTaken(
    "settings-wayland-keys-taken",
    [](const Scene&) -> QWidget* {
        Look look;
        look.hotKeyTaken = true;
        look.hotKeyStatus = waylandStatus(SettingsScreenServices::HotKeyStatus::Holder::none,
            SettingsScreenServices::HotKeyStatus::Problem::keysTaken);
        return new SettingsPage(look);
    },
    { ColorScheme::light }, wholeColumn);

const Registration waylandNoDesktopWay(
    "settings-wayland-no-desktop-way",
    [](const Scene&) -> QWidget* {
        Look look;
        look.hotKeyTaken = true;
        look.hotKeyStatus = waylandStatus(SettingsScreenServices::HotKeyStatus::Holder::none,
            SettingsScreenServices::HotKeyStatus::Problem::noDesktopWay);
        return new SettingsPage(look);
    },
    { ColorScheme::light }, wholeColumn);

// KDE Plasma's portal keeps the shortcut without keys until the user chooses them in its settings:
// the caption says so, and the Open at login caption names no key.
const Registration waylandPortalAwaitingKeys(
    "settings-wayland-portal-awaiting-keys",
    [](const Scene&) -> QWidget* {
        Look look;
        look.hotKeyTaken = true;
        auto status = waylandStatus(SettingsScreenServices::HotKeyStatus::Holder::desktopPortal,
            SettingsScreenServices::HotKeyStatus::Problem::awaitingKeys);
        status.holdsKeys = false;
        look.hotKeyStatus = status;
        return new SettingsPage(look);
    },
    { ColorScheme::light }, wholeColumn);

// Every caption in its longest state at the section's narrowest width (the main window at its
// smallest): on X11 another application holds the key; on Wayland the desktop offers no way. Each
// caption wraps in full.
constexpr QSize narrowestWholeColumn { 947, 1480 };

const Registration narrowestX11KeyTaken(
    "settings-narrowest-x11-key-taken",
    [](const Scene&) -> QWidget* {
        Look look;
        look.hotKeyTaken = true;
        return new SettingsPage(look);
    },
    { ColorScheme::light }, narrowestWholeColumn);

const Registration narrowestLongestCaptions(
    "settings-narrowest-longest-captions",
    [](const Scene&) -> QWidget* {
        Look look;
        look.hotKeyTaken = true;
        look.hotKeyStatus = waylandStatus(SettingsScreenServices::HotKeyStatus::Holder::none,
            SettingsScreenServices::HotKeyStatus::Problem::noDesktopWay);
        look.error = QStringLiteral("You don't have permission to save the file.");
        return new SettingsPage(look);
    },
    { ColorScheme::light }, narrowestWholeColumn);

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

// The reader's font picker open over the settings, light as the window, each choice beside a
// line of a reading in the face it stands for.
const Registration fontPicker(
    "settings-font-picker",
    [](const Scene&) -> QWidget* {
        auto* page = new SettingsPage(Look {});
        page->setPalette(Palette::qtPalette(ColorScheme::light));
        page->resize(900, 1100);
        page->show();
        QApplication::processEvents();
        QComboBox* picker = page->screen->fontPicker();
        page->screen->findChild<QScrollArea*>()->ensureWidgetVisible(picker, 0, 300);
        QApplication::processEvents();

        auto* faces = new QWidget(page);
        faces->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(faces);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(6);
        for (DesktopReaderFontFamily family : allDesktopReaderFontFamilies()) {
            const QFont font = readerFont(family, 17);
            auto* line = new QLabel(QStringLiteral("%1 — %2: The harbour was quiet that morning.")
                                        .arg(SettingsScreen::fontFamilyLabel(family), QFontInfo(font).family()),
                faces);
            line->setFont(font);
            column->addWidget(line);
        }
        faces->resize(page->width(), faces->sizeHint().height());
        faces->move(0, page->height() - faces->height());
        faces->show();

        embedOpenedPopup(page, [picker] { picker->showPopup(); });
        return page;
    },
    { ColorScheme::light }, QSize(900, 1100));

} // namespace

} // namespace lectoria::gallery
