#pragma once

#include "app/DesktopAppSettings.h"
#include "app/DesktopVoice.h"
#include "ui/artwork/ArtworkEnvironment.h"
#include "ui/kit/GlobalShortcutKeys.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace lectoria {

class PlaybackModel;

// What the player views need of the application's coordinator and window manager: the playback
// model, the settings they show and the actions they send. Views copy it; the objects behind it
// live for the whole process. `from` fills it from the coordinator itself.
struct PlayerEnvironment {
    PlaybackModel* playback = nullptr;
    // The current settings.
    std::function<DesktopAppSettings()> settings;
    // Calls `slot` in `context`'s thread at every change of the settings, until `context` is gone.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> slot)> observeSettings;
    std::function<void(double speed)> setPlaybackSpeed;
    std::function<void(const DesktopVoice& voice)> selectVoice;
    // Turns the main window into the mini player.
    std::function<void()> showMiniPlayer;
    // The desktop's own words for the keys of the global shortcut and their changes; installed by the
    // application entry.
    GlobalShortcutTrigger shortcutTrigger;
    ArtworkEnvironment artwork;

    // Reads the coordinator's `playback()`, `settings()` and `settingsChanged`, sends to its
    // `setPlaybackSpeed` and `selectVoice`, and to the window manager's `showMiniPlayer()`.
    template <typename AppStateType, typename WindowManagerType>
    static PlayerEnvironment from(AppStateType& appState, WindowManagerType& windowManager, AppIcons& appIcons)
    {
        PlayerEnvironment environment;
        environment.playback = &appState.playback();
        environment.settings = [&appState] { return DesktopAppSettings(appState.settings()); };
        environment.observeSettings = [&appState](QObject* context, std::function<void()> slot) {
            return QObject::connect(&appState, &AppStateType::settingsChanged, context, std::move(slot));
        };
        environment.setPlaybackSpeed = [&appState](double speed) { appState.setPlaybackSpeed(speed); };
        environment.selectVoice = [&appState](const DesktopVoice& voice) { appState.selectVoice(voice); };
        environment.showMiniPlayer = [&windowManager] { windowManager.showMiniPlayer(); };
        environment.artwork = ArtworkEnvironment::from(appState, appIcons);
        return environment;
    }
};

} // namespace lectoria
