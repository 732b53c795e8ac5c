#include "base/AtomicFile.h"

#include "base/FileError.h"
#include "base/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lectoria {

namespace {

mode_t modeFrom(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = { { QFileDevice::ReadOwner, S_IRUSR },
        { QFileDevice::WriteOwner, S_IWUSR }, { QFileDevice::ExeOwner, S_IXUSR }, { QFileDevice::ReadGroup, S_IRGRP },
        { QFileDevice::WriteGroup, S_IWGRP }, { QFileDevice::ExeGroup, S_IXGRP }, { QFileDevice::ReadOther, S_IROTH },
        { QFileDevice::WriteOther, S_IWOTH }, { QFileDevice::ExeOther, S_IXOTH } };
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// A hidden file beside its destination, written with plain system calls so that every failure is
// seen: a buffered write that fails only when it is flushed, a short write on a full disk, an fsync
// that reports a block the disk could not take. Removed again unless `release`d.
class TemporaryFile {
public:
    TemporaryFile(const QString& destination, std::optional<mode_t> exactMode)
        : m_destination(destination)
    {
        const QFileInfo info(destination);
        const QString stem = info.path() + QStringLiteral("/.") + info.fileName() + u'.';
        // Never wider than asked for, from the first byte; the umask may narrow it further, and the
        // exact mode is set right after.
        const mode_t createMode = exactMode.value_or(0666);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_path = QFile::encodeName(stem + QString::number(QRandomGenerator::global()->generate64(), 36));
            m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            fail();
        if (exactMode && ::fchmod(m_fd, *exactMode) != 0) {
            const int error = errno;
            ::close(m_fd);
            ::unlink(m_path.constData());
            errno = error;
            fail();
        }
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_released)
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const QByteArray& path() const { return m_path; }

    void write(const char* data, qint64 size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                fail();
            }
            // Nothing written and no error: the file system takes no more.
            if (written == 0) {
                errno = ENOSPC;
                fail();
            }
            data += written;
            size -= written;
            m_written += written;
        }
    }

    // On the disk, whole, and closed; throws when any of it is not so.
    void finish()
    {
        if (::fsync(m_fd) != 0)
            fail();
        struct stat status { };
        if (::fstat(m_fd, &status) != 0)
            fail();
        if (status.st_size != m_written) {
            errno = EIO;
            fail();
        }
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0 && errno != EINTR)
            fail();
    }

    void release() { m_released = true; }

private:
    [[noreturn]] void fail() const { throw FileError::fromErrno(errno, FileError::Access::write, m_destination); }

    QString m_destination;
    QByteArray m_path;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_released = false;
};

} // namespace

void writeFileAtomically(
    const QString& path, const QByteArray& data, std::optional<QFileDevice::Permissions> permissions)
{
    // A link is followed: the file it names is the one replaced, and the link stays.
    QString destination = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // To a regular file only: a link to a device or a FIFO is itself replaced, never what it names.
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty() && QFileInfo(target).isFile())
            destination = target;
    }
    std::optional<mode_t> mode;
    if (permissions) {
        mode = modeFrom(*permissions);
    } else {
        // A replaced file keeps its own permissions.
        struct stat status { };
        if (::stat(QFile::encodeName(destination).constData(), &status) == 0 && S_ISREG(status.st_mode))
            mode = status.st_mode & 07777;
    }

    TemporaryFile file(destination, mode);
    file.write(data.constData(), data.size());
    file.finish();
    if (::rename(file.path().constData(), QFile::encodeName(destination).constData()) != 0)
        throw FileError::fromErrno(errno, FileError::Access::write, path);
    file.release();
}

QByteArray readWholeFile(const QString& path, qint64 limit)
{
    return RegularFile(path, limit).readAll();
}

namespace {

// Fills a hidden temporary file beside `destination` and moves it into place without replacing.
template <typename Fill> bool createWithoutReplacing(const QString& destination, Fill fill)
{
    TemporaryFile temporary(destination, S_IRUSR | S_IWUSR);
    fill(temporary);
    temporary.finish();
    if (!moveFileWithoutReplacing(QFile::decodeName(temporary.path()), destination))
        return false; // the temporary file goes with `temporary`
    temporary.release();
    return true;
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
    return createWithoutReplacing(path, [&](TemporaryFile& file) { file.write(data.constData(), data.size()); });
}

bool copyFileWithoutReplacing(const QString& from, const QString& to, qint64 limit)
{
    RegularFile source(from, limit);
    if (QFileInfo::exists(to))
        return false; // spare the copy; the final move checks again
    return createWithoutReplacing(to, [&](TemporaryFile& file) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        qint64 copied = 0;
        while (const qint64 read = source.read(buffer.data(), buffer.size())) {
            copied += read;
            if (copied > limit)
                throw FileError(FileError::readTooLarge, from);
            file.write(buffer.constData(), read);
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
