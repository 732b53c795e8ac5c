#include "base/FolderLock.h"

#include <QDir>
#include <QFile>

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
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void removeUnheld(const QString& prefix)
{
    const QDir temporary(QDir::tempPath());
    const QStringList names
        = temporary.entryList({ prefix + u'*' }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString path = temporary.filePath(name);
        struct stat info { };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        const int held = lock(path);
        if (held < 0)
            continue;
        QDir(path).removeRecursively();
        ::close(held);
    }
}

} // namespace lectoria::FolderLock
