/*
 * Opens a path for reading only if it is a regular file within a limit, checking once by path and
 * again on the open descriptor. The object owns that descriptor until it is released, moved away
 * or destroyed, and -1 marks that it owns none. Reads advance a position kept here, from which
 * readAll works out how many bytes the limit still allows.
 */
#include "base/RegularFile.h"

#include "base/FileError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria {

namespace {

// Both looks share this test; a file of exactly `limit` bytes passes.
void check(const struct stat& status, qint64 limit, const QString& path)
{
    if (!S_ISREG(status.st_mode))
        throw FileError(FileError::readUnknown, path, QStringLiteral("It isn’t a regular file."));
    if (status.st_size > limit)
        throw FileError(FileError::readTooLarge, path);
}

} // namespace

RegularFile::RegularFile(const QString& path, qint64 limit)
    : m_path(path)
    , m_limit(limit)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status { };
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device may act.
    if (::stat(native.constData(), &status) != 0)
        throw FileError::fromErrno(errno, FileError::Access::read, path);
    check(status, limit, path);
    // Non-blocking in case something else took its place meanwhile; the second look catches that.
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0)
        throw FileError::fromErrno(errno, FileError::Access::read, path);
    // The destructor does not run for an object whose constructor throws, so the descriptor is
    // closed here.
    try {
        if (::fstat(m_fd, &status) != 0)
            throw FileError::fromErrno(errno, FileError::Access::read, path);
        check(status, limit, path);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
    m_size = status.st_size;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_limit(other.m_limit)
    , m_size(other.m_size)
    , m_position(other.m_position)
    , m_fd(std::exchange(other.m_fd, -1))
{
}

int RegularFile::release()
{
    return std::exchange(m_fd, -1);
}

qint64 RegularFile::read(char* data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        // One call may return less than asked, so the loop goes on until `count` is met or the
        // file ends; each request is capped at 1 GiB.
        const ssize_t got = ::read(m_fd, data + done, static_cast<size_t>(std::min<qint64>(count - done, 1 << 30)));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError::fromErrno(errno, FileError::Access::read, m_path);
        }
        if (got == 0)
            break;
        done += got;
    }
    m_position += done;
    return done;
}

QByteArray RegularFile::readAll()
{
    const qint64 start = m_position;
    const qint64 room = std::max<qint64>(m_limit - start, 0);
    // Room for what it held when opened and a byte more, to see whether it grew.
    QByteArray data(std::clamp<qint64>(m_size - start, 0, room) + 1, Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        length += read(data.data() + length, data.size() - length);
        // read() stops short only at the end of the file, so unfilled room means everything was
        // read.
        if (length < data.size())
            break;
        if (length > room)
            throw FileError(FileError::readTooLarge, m_path);
        // Doubles, but never past one byte over the limit: with 10 bytes at opening and a limit of
        // 15, the buffer goes from 11 to 16, and a 16th byte proves the file too large.
        data.resize(std::min<qint64>(data.size() * 2, room + 1));
    }
    data.truncate(length);
    return data;
}

} // namespace lectoria
