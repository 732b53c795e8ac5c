#pragma once

#include <QString>

#include <optional>

namespace lectoria {

// A custom keyboard shortcut of GNOME's settings daemon (its media-keys plugin, through GSettings):
// while it is there, the desktop runs its command whenever the keys are pressed, whichever window has
// the focus. Lectoria keeps one entry of its own under a fixed path, so that it finds it again and
// never touches the user's entries. GUI thread only.
class MediaKeysShortcut {
public:
    static inline const QString schema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
    static inline const QString entrySchema
        = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
    static inline const QString listKey = QStringLiteral("custom-keybindings");
    static inline const QString entryPath
        = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/lectoria-read-selection/");
    static inline const QString entryName = QStringLiteral("Lectoria: Read Selected Text");
    static inline const QString binding = QStringLiteral("<Super>e");

    enum class Outcome {
        installed,
        // Another shortcut of the desktop or the user already has Super+E; nothing was written.
        keysTaken,
        // The desktop's settings are not installed.
        unavailable,
    };

    // Whether the settings daemon's schemas are installed.
    static bool isAvailable();
    // Puts Lectoria's entry in place running `command` on Super+E, or brings it up to date (a program
    // that moved gets its new path). Never replaces another binding of the keys.
    static Outcome install(const QString& command);
    // Takes Lectoria's entry away; whether there was one.
    static bool remove();
    // The command of Lectoria's entry while it is in the list.
    static std::optional<QString> installedCommand();

    // The command line for a program and its arguments, quoted as the desktop splits it.
    static QString commandLine(const QString& program, const QString& argument);
    // Whether an accelerator in the desktop's form ("<Super>e", "<Mod4>E") is Super+E alone.
    static bool isSuperE(const QString& accelerator);
};

} // namespace lectoria
