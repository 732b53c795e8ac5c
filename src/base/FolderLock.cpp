/*
 * Marks folders as in use with flock on an open descriptor, so the kernel drops the mark when the
 * holding process ends. createLocked builds a folder under a hidden staging name, locks it and
 * only then gives it its real name. removeUnheld tries the same lock on each matching folder and
 * deletes those it obtains.
 */
#include "base/FolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria::FolderLock {

int lock(const QString& path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, and createLocked decides from it whether to retry.
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

namespace {

// The hidden name a folder is made under before it is locked.
QString stagingPath(const QString& path)
{
    // "/tmp/job-1" becomes "/tmp/.job-1.new": the same parent folder, so the later rename stays
    // within one file system.
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.left(slash + 1) + u'.' + path.mid(slash + 1) + QStringLiteral(".new");
}

} // namespace

int createLocked(const QString& path)
{
    const QByteArray staging = QFile::encodeName(stagingPath(path));
    const QByteArray target = QFile::encodeName(path);
    // A tidy-up may hold or remove the hidden folder before it is locked: then it is made again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (::mkdir(staging.constData(), 0700) != 0)
            return -1;
        const int descriptor = lock(QFile::decodeName(staging));
        if (descriptor < 0) {
            const int error = errno;
            ::rmdir(staging.constData());
            if (error == ENOENT || error == EWOULDBLOCK)
                continue;
            errno = error;
            return -1;
        }
        // The lock belongs to the open descriptor, not the name, so it survives the rename.
        // RENAME_NOREPLACE makes a taken name fail instead of replacing an empty folder there.
        if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return descriptor;
        const int error = errno;
        ::rmdir(staging.constData());
        ::close(descriptor);
        if (error == ENOENT)
            continue;
        errno = error;
        return -1;
    }
    errno = ENOENT;
    return -1;
}

void removeUnheld(const QString& prefix)
{
    const QDir temporary(QDir::tempPath());
    const QStringList names = temporary.entryList({ prefix + u'*', u'.' + prefix + QStringLiteral("*.new") },
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = temporary.filePath(name);
        struct stat info { };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        const int held = lock(path);
        if (held < 0)
            continue;
        // The lock is held until the removal ends, so no other caller of lock can take the folder
        // halfway.
        QDir(path).removeRecursively();
        ::close(held);
    }
}

} // namespace lectoria::FolderLock
