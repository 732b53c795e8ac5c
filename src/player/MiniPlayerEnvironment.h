#pragma once

#include "app/CaptureInProgressGuard.h"
#include "platform/x11/RunningApplication.h"
#include "player/PlayerEnvironment.h"
#include "player/WindowDragArea.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace lectoria {

class AppState;
class WindowManager;
class WindowOpener;

// What the mini player needs beyond the player pieces: the error line, the sign-in prompt counter,
// the application a capture reads from, the way back to the main window, the selection reading,
// the window opener and the move of its panel. `from` fills it from the coordinator and the window
// manager; the objects behind it live for the whole process.
struct MiniPlayerEnvironment {
    // Reads the selection of the application (none: the capture decides) and opens it as the new
    // reading, without waiting; the guard clears the capture flag when the reading ends, on every road.
    using ReadSelection
        = std::function<void(std::optional<RunningApplication> application, CaptureInProgressGuard capture)>;
    using Observe = std::function<QMetaObject::Connection(QObject* context, std::function<void()> slot)>;

    PlayerEnvironment player;
    std::function<std::optional<QString>()> lastErrorMessage;
    std::function<void()> dismissError;
    Observe observeLastErrorMessage;
    std::function<int()> signInPromptRequest;
    Observe observeSignInPromptRequest;
    // The application other than this one that was active last, if any.
    std::function<std::optional<RunningApplication>()> lastExternalApplication;
    // Brings the main window back; `fallback` opens a new one when none exists.
    std::function<void(const std::function<void()>& fallback)> showMainWindow;
    ReadSelection readSelection;
    // Opens the windows "main" and "sign-in" and brings the application forward.
    WindowOpener* windowOpener = nullptr;
    // Moves the panel from a press on the bar's background; empty: the desktop's move.
    WindowDragArea::MoveWindow moveWindow;

    // The application's selection capture flow (readSelectionAndPlay) for the coordinator and the
    // window manager, which outlive the mini player.
    static ReadSelection selectionCaptureFlow(AppState& appState, WindowManager& windowManager);

    // The coordinator's player members, `lastErrorMessage`, `setLastErrorMessage`,
    // `signInPromptRequest` and their change signals; the window manager's `showMainWindow` and
    // its tracker's `lastExternalApplication`.
    template <typename AppStateType, typename WindowManagerType>
    static MiniPlayerEnvironment from(AppStateType& appState, WindowManagerType& windowManager, AppIcons& appIcons,
        WindowOpener* windowOpener, ReadSelection readSelection)
    {
        MiniPlayerEnvironment environment;
        environment.player = PlayerEnvironment::from(appState, windowManager, appIcons);
        environment.lastErrorMessage = [&appState] { return std::optional<QString>(appState.lastErrorMessage()); };
        environment.dismissError = [&appState] { appState.setLastErrorMessage(std::nullopt); };
        environment.observeLastErrorMessage = [&appState](QObject* context, std::function<void()> slot) {
            return QObject::connect(&appState, &AppStateType::lastErrorMessageChanged, context, std::move(slot));
        };
        environment.signInPromptRequest = [&appState] { return int(appState.signInPromptRequest()); };
        environment.observeSignInPromptRequest = [&appState](QObject* context, std::function<void()> slot) {
            return QObject::connect(&appState, &AppStateType::signInPromptRequestChanged, context, std::move(slot));
        };
        environment.lastExternalApplication = [&windowManager] {
            return std::optional<RunningApplication>(
                windowManager.activeApplicationTracker().lastExternalApplication());
        };
        environment.showMainWindow
            = [&windowManager](const std::function<void()>& fallback) { windowManager.showMainWindow(fallback); };
        environment.readSelection = std::move(readSelection);
        environment.windowOpener = windowOpener;
        return environment;
    }
};

} // namespace lectoria
