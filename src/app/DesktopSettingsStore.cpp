#include "app/DesktopSettingsStore.h"

#include "app/DesktopSettingsError.h"
#include "base/AppDirectories.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/FileStamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lectoria {

namespace {

// Some thousand times what the settings take: anything larger is not a settings file, and is not read.
constexpr qint64 maximumSettingsBytes = 1024 * 1024;

} // namespace

DesktopSettingsStore::DesktopSettingsStore(std::function<QDateTime()> now)
    : m_now(std::move(now))
{
    try {
        m_fileURL = QDir(AppDirectories::applicationSupportDirectory()).filePath(fileName);
    } catch (const AppError& error) {
        m_lastPersistenceError = error.localizedDescription();
    }
}

DesktopAppSettings DesktopSettingsStore::load()
{
    if (!m_fileURL)
        throw DesktopSettingsError::unavailable(m_lastPersistenceError.value_or(QString()));
    if (!QFileInfo::exists(*m_fileURL))
        return DesktopAppSettings();
    QByteArray data;
    try {
        data = readWholeFile(*m_fileURL, maximumSettingsBytes);
    } catch (const FileError& error) {
        // Not read, but perhaps a newer version's: kept aside before it is replaced.
        if (error.code() == FileError::readTooLarge)
            m_undecodableFileToKeep = true;
        throw;
    }
    try {
        return DesktopAppSettings::decode(data).sanitized();
    } catch (const DecodingError&) {
        m_undecodableFileToKeep = true;
        throw;
    }
}

bool DesktopSettingsStore::save(const DesktopAppSettings& settings)
{
    if (!m_fileURL)
        return false;
    try {
        if (m_undecodableFileToKeep)
            keepUndecodableFileAside();
        writeFileAtomically(*m_fileURL, settings.sanitized().encoded());
        m_lastPersistenceError.reset();
        return true;
    } catch (const AppError& error) {
        m_lastPersistenceError = error.localizedDescription();
        return false;
    }
}

void DesktopSettingsStore::keepUndecodableFileAside()
{
    if (!QFileInfo::exists(*m_fileURL)) {
        m_undecodableFileToKeep = false;
        return;
    }
    const QFileInfo original(*m_fileURL);
    const QString stem
        = original.dir().filePath(QStringLiteral("desktop-settings.unreadable-") + fileNameStamp(m_now()));
    // A copy, so that the original stays in place should anything below fail; never over an earlier one.
    for (int attempt = 1;; ++attempt) {
        const QString suffix = attempt == 1 ? QString() : u'-' + QString::number(attempt);
        const QString keptAt = stem + suffix + QStringLiteral(".json");
        try {
            if (copyFileWithoutReplacing(*m_fileURL, keptAt, maximumSettingsBytes))
                break;
        } catch (const FileError& error) {
            // Too large to copy on the GUI thread: moved instead, and the defaults written in its place.
            if (error.code() != FileError::readTooLarge)
                throw;
            if (moveFileWithoutReplacing(*m_fileURL, keptAt))
                break;
        }
    }
    m_undecodableFileToKeep = false;
}

} // namespace lectoria
