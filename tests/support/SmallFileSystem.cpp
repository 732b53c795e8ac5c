/*
 * Gives a test a disk it can really fill: a tmpfs of fixed size is mounted on a temporary folder,
 * topped up with one filler file, and unmounted by the destructor. One reason text, shared by the
 * whole process, gates the mounting. It starts non-empty, enterOwnMountNamespace clears it on
 * success, and a constructor that finds text there mounts nothing, so that call must come before
 * the first object.
 */
#include "SmallFileSystem.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lectoria::test {

namespace {

// Made on first use: the test's own initializer may run before this file's.
QString& reason()
{
    static QString text = QStringLiteral("The process did not enter a mount namespace of its own");
    return text;
}

const char fillerName[] = "/.filler";

} // namespace

bool SmallFileSystem::enterOwnMountNamespace()
{
    if (::geteuid() != 0) {
        reason() = QStringLiteral("Mounting a small file system needs root");
        return false;
    }
    // Mounts made here must not reach the machine's namespace: everything below / turns private.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        reason()
            = QStringLiteral("No mount namespace of its own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    reason().clear();
    return true;
}

QString SmallFileSystem::unavailableReason()
{
    return reason();
}

SmallFileSystem::SmallFileSystem(qint64 size)
{
    if (!reason().isEmpty() || !m_dir.isValid())
        return;
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    m_mounted = ::mount("lectoria-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
        == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH works even while a file in the folder is still open. This body runs before m_dir
    // is destroyed, so the folder is no longer a mount point when it is removed.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallFileSystem::fillLeaving(qint64 bytes)
{
    if (!m_mounted)
        return false;
    const QByteArray path = QFile::encodeName(m_dir.path()) + fillerName;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) { }
    // Read errno at once: the calls below may overwrite it. ENOSPC tells a full disk from another
    // failed write.
    const bool full = errno == ENOSPC;
    // Whole pages back, as many as asked for.
    const qint64 pages = (bytes + 4095) / 4096;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // For 5000 bytes, (5000 + 4095) / 4096 gives 2 pages, so 8192 bytes are cut off the filler's
    // end.
    const bool trimmed = size >= pages * 4096 && ::ftruncate(fd, size - pages * 4096) == 0;
    ::close(fd);
    return full && trimmed;
}

void SmallFileSystem::release()
{
    if (m_mounted)
        ::unlink((QFile::encodeName(m_dir.path()) + fillerName).constData());
}

qint64 SmallFileSystem::freeBytes() const
{
    struct statvfs status { };
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &status) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes; both are widened before multiplying.
    return static_cast<qint64>(status.f_bavail) * static_cast<qint64>(status.f_frsize);
}

} // namespace lectoria::test
