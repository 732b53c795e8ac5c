#include "base/AtomicFile.h"

#include "base/FileError.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>

namespace lectoria {

void writeFileAtomically(
    const QString& path, const QByteArray& data, std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    // Keep the guarantee even where the folder cannot hold a temporary file.
    file.setDirectWriteFallback(false);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int saved = errno;
        throw FileError::fromDevice(file, FileError::Access::write, saved);
    }
    // Set on the temporary file before anything is written to it.
    if (permissions && !file.setPermissions(*permissions)) {
        const int saved = errno;
        const FileError error = FileError::fromDevice(file, FileError::Access::write, saved);
        file.cancelWriting();
        throw error;
    }
    errno = 0;
    if (file.write(data) != data.size()) {
        const int saved = errno;
        const FileError error = FileError::fromDevice(file, FileError::Access::write, saved);
        file.cancelWriting();
        throw error;
    }
    errno = 0;
    if (!file.commit()) {
        const int saved = errno;
        throw FileError::fromDevice(file, FileError::Access::write, saved);
    }
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int saved = errno;
        throw FileError::fromDevice(file, FileError::Access::read, saved);
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError::fromDevice(file, FileError::Access::read, errno);
    return data;
}

} // namespace lectoria
