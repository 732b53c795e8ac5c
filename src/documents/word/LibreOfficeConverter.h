#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace lectoria {

class SandboxLauncher;

// Converts doc, WordML and OpenDocument files to docx with LibreOffice running headless: one
// conversion at a time, in a private profile folder, within a time limit, inside a sandbox that
// shows it only its profile and the conversions' inputs and outputs, with no network. The profile
// never updates links, so linked images, sections and style sheets stay unread. The first conversion
// starts a LibreOffice that stays (LibreOfficeInstance), so later ones skip its start; when it is
// gone, a conversion runs a LibreOffice of its own.
class LibreOfficeConverter {
public:
    static bool isAvailable();
    // The docx bytes of `data` (a file of type `extension`), or none when LibreOffice is missing,
    // fails or takes longer than `timeout` over the conversion (its start aside), or when the sandbox
    // cannot start (it never runs unconfined). Throws FileError (writeOutOfSpace) when it failed
    // where the temporary folder has next to no room left.
    static std::optional<QByteArray> convertToDocx(
        const QByteArray& data, const QString& extension, std::chrono::seconds timeout = std::chrono::seconds(120));

    // Where a sandboxed LibreOffice sees its profile; the folder itself is the caller's.
    static inline const QString profilePath = QStringLiteral("/lectoria/profile");
    // The sandbox LibreOffice runs in: the system read-only, `profileFolder` (a private folder
    // prepared by writeProfile) at profilePath, and nothing else of the user's.
    static SandboxLauncher sandbox(const QString& profileFolder);
    // Writes the settings of a private profile folder: links are never updated and documents may
    // not load anything they refer to from outside. Returns false when the folder cannot be written.
    static bool writeProfile(const QString& profileFolder);
    // The LibreOffice program, or empty when it is not installed.
    static QString program();

    // The LibreOffice kept running between conversions: whether it runs, its sandbox's process id (0
    // when none), what it printed (a line for each conversion it made), and ending it (the next
    // conversion starts it again).
    static bool isWarmInstanceRunning();
    static qint64 warmInstanceProcessID();
    static QString warmInstanceOutput();
    static void stopWarmInstance();

    // Removes the folders (profiles, documents and their conversions) that runs which ended without
    // tidying left in the temporary folder; folders of conversions still running, in this process or
    // another, stay. The first conversion of a run calls it; the application calls it at start-up.
    static void removeLeftoverFolders();
    // The name of a conversion's own folder in the temporary folder, when it runs without the instance.
    static inline const QString conversionFolderPrefix = QStringLiteral("lectoria-conversion-");
};

} // namespace lectoria
