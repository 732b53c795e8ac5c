#pragma once

#include "app/Diagnostics.h"
#include "platform/desktop/AutostartEntry.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lectoria {

class WindowOpener;

// What the settings screen reads from and asks of the desktop and of the application's long-lived
// objects beyond the coordinator: accessibility trust, the Super+E hot key, the login item, software
// updates, the sign-in window and the version. A missing function reads as "not there": never
// trusted, never unavailable, no updater.
struct SettingsScreenServices {
    // Whether other applications' selections can be read; answers the trust as read now.
    std::function<QCoro::Task<bool>()> readAccessibilityTrust;
    // Asks the user whether to turn the desktop's assistive technologies on (on their yes it does);
    // answers the trust afterwards.
    std::function<QCoro::Task<bool>()> requestAccessibilityTrust;

    // The hot key controller's `isUnavailable` and its changes.
    std::function<bool()> isHotKeyUnavailable;
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> slot)> observeHotKey;
    // Tries the key again, as it may have become free since; called when the screen shows.
    std::function<void()> recheckHotKey;

    // Who holds Super+E, which the caption names: on a Wayland desktop the desktop itself does.
    struct HotKeyStatus {
        enum class Holder { none, keyGrab, desktopPortal, keyboardSettings };
        enum class Problem { none, keysTaken, noDesktopWay, awaitingKeys };
        Holder holder = Holder::none;
        Problem problem = Problem::none;
        bool isHeldByDesktop = false;
        // The desktop's own words for the keys it gave, when it said.
        QString trigger;
        // Whether keys reach the shortcut; hints name none while they do not.
        bool holdsKeys = true;
    };
    std::function<HotKeyStatus()> hotKeyStatus;
    // What the user can bind in the desktop's keyboard settings to read the selection.
    QString readSelectionCommand = QStringLiteral("lectoria --read-selection");

    // "Open at login".
    AutostartEntry loginItem;
    // Where the desktop lets the user allow a login item; called only while one awaits approval.
    std::function<void()> openLoginItemsSettings;

    // The software updater: whether one is configured, its changes, and the check the user asks for.
    std::function<bool()> isUpdaterConfigured;
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> slot)> observeUpdater;
    std::function<void()> checkForUpdates;

    // Opens the sign-in window and brings the application forward; may be null.
    WindowOpener* windowOpener = nullptr;

    // The application's version as "short (build)"; none shows "Unknown".
    std::optional<QString> version = appVersionString();

    // The hot key controller's `isUnavailable()` and `isUnavailableChanged`.
    template <typename HotKeyController> void useHotKey(HotKeyController& controller)
    {
        isHotKeyUnavailable = [&controller] { return controller.isUnavailable(); };
        observeHotKey = [&controller](QObject* context, std::function<void()> slot) {
            return QObject::connect(&controller, &HotKeyController::isUnavailableChanged, context,
                [slot = std::move(slot)](auto&&...) { slot(); });
        };
        if constexpr (requires { controller.recheck(); })
            recheckHotKey = [&controller] { controller.recheck(); };
        if constexpr (requires { controller.holder(); }) {
            hotKeyStatus = [&controller] {
                HotKeyStatus status;
                status.holder = static_cast<HotKeyStatus::Holder>(int(controller.holder()));
                status.problem = static_cast<HotKeyStatus::Problem>(int(controller.problem()));
                status.isHeldByDesktop = controller.isHeldByDesktop();
                status.trigger = controller.triggerDescription();
                if constexpr (requires { controller.holdsKeys(); })
                    status.holdsKeys = controller.holdsKeys();
                return status;
            };
        }
    }

    // An accessibility trust (`isTrusted()`, and the coroutine `requestTrust()` that asks the user
    // before it turns anything on); it must outlive the screen.
    template <typename Trust> void useAccessibilityTrust(Trust& trust)
    {
        readAccessibilityTrust = [&trust]() -> QCoro::Task<bool> { co_return trust.isTrusted(); };
        requestAccessibilityTrust = [&trust]() -> QCoro::Task<bool> { co_return co_await trust.requestTrust(); };
    }
};

} // namespace lectoria
