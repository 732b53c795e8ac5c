#pragma once

#include "app/DesktopAppSettings.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace lectoria {

// Where desktop-settings.json lives and the last failure to reach or write it. One per process, GUI
// thread only.
class DesktopSettingsStore {
public:
    // Locates <data home>/LectoriaMac (creating it); never fails: without the folder `fileURL` is absent
    // and `lastPersistenceError` holds the reason.
    // `now` names the copies kept aside.
    explicit DesktopSettingsStore(std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc);
    DesktopSettingsStore(const DesktopSettingsStore&) = delete;
    DesktopSettingsStore& operator=(const DesktopSettingsStore&) = delete;

    static inline const QString fileName = QStringLiteral("desktop-settings.json");

    const std::optional<QString>& fileURL() const { return m_fileURL; }
    const std::optional<QString>& lastPersistenceError() const { return m_lastPersistenceError; }
    void setLastPersistenceError(std::optional<QString> text) { m_lastPersistenceError = std::move(text); }

    // The stored settings, sanitised; the defaults when there is no file (nothing is written then).
    // Throws DesktopSettingsError::unavailable without a folder, FileError when the file cannot be
    // read (it is not a regular file, or far larger than settings are) and DecodingError when it does
    // not decode; the file is left as it is.
    DesktopAppSettings load();

    // The settings writer's step: nothing without a folder (returns false); otherwise writes the
    // sanitised settings atomically, clearing `lastPersistenceError` on success and setting it to the
    // failure's description on failure. A file that failed to decode is first copied aside as
    // desktop-settings.unreadable-<stamp>.json, so a newer version's settings survive the overwrite;
    // one too large to be read is moved there.
    bool save(const DesktopAppSettings& settings);

private:
    void keepUndecodableFileAside();

    std::function<QDateTime()> m_now;
    std::optional<QString> m_fileURL;
    std::optional<QString> m_lastPersistenceError;
    bool m_undecodableFileToKeep = false;
};

} // namespace lectoria
