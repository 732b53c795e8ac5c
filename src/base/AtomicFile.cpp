#include "base/AtomicFile.h"

#include "base/FileError.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

namespace {

// Fills a hidden temporary file beside `destination` and moves it into place without replacing.
template <typename Fill> bool createWithoutReplacing(const QString& destination, Fill fill)
{
    const QFileInfo info(destination);
    QTemporaryFile temporary(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!temporary.open()) {
        const int saved = errno;
        throw FileError::fromDevice(temporary, FileError::Access::write, saved);
    }
    fill(temporary);
    errno = 0;
    if (!temporary.flush() || ::fsync(temporary.handle()) != 0) {
        const int saved = errno;
        throw FileError::fromDevice(temporary, FileError::Access::write, saved);
    }
    if (!moveFileWithoutReplacing(temporary.fileName(), destination))
        return false; // the temporary file goes with `temporary`
    temporary.setAutoRemove(false);
    return true;
}

void writeAll(QFile& file, const char* data, qint64 size)
{
    errno = 0;
    if (file.write(data, size) != size) {
        const int saved = errno;
        throw FileError::fromDevice(file, FileError::Access::write, saved);
    }
}

} // namespace

bool moveFileWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without RENAME_NOREPLACE: link() refuses an existing name too.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return true;
        }
        error = errno;
    }
    if (error == EEXIST)
        return false;
    throw FileError::fromErrno(error, FileError::Access::write, to);
}

bool writeFileWithoutReplacing(const QString& path, const QByteArray& data)
{
    return createWithoutReplacing(path, [&](QFile& file) { writeAll(file, data.constData(), data.size()); });
}

bool copyFileWithoutReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    errno = 0;
    if (!source.open(QIODevice::ReadOnly)) {
        const int saved = errno;
        throw FileError::fromDevice(source, FileError::Access::read, saved);
    }
    if (QFileInfo::exists(to))
        return false; // spare the copy; the final move checks again
    return createWithoutReplacing(to, [&](QFile& file) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            errno = 0;
            const qint64 read = source.read(buffer.data(), buffer.size());
            if (read < 0) {
                const int saved = errno;
                throw FileError::fromDevice(source, FileError::Access::read, saved);
            }
            if (read == 0)
                break;
            writeAll(file, buffer.constData(), read);
        }
    });
}

void removeFileIfPresent(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) == 0)
        return;
    const int error = errno;
    if (error != ENOENT)
        throw FileError::fromErrno(error, FileError::Access::write, path);
}

} // namespace lectoria
