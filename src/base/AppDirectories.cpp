/*
 * Works out the per-user folders from the environment and creates them on request. A base path
 * comes from an XDG variable or else from a folder below the home directory, and the application's
 * folder name is appended to it. The ensure functions then make whatever is missing. Nothing is
 * kept between calls, so a changed variable takes effect at the next one.
 */
#include "base/AppDirectories.h"

#include "base/FileError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace lectoria::AppDirectories {

namespace {

QString xdgFolder(const char* variable, const char* fallbackBelowHome)
{
    // An unset variable reads as an empty string, so both cases take the fallback.
    const QString value = qEnvironmentVariable(variable);
    // Relative values are ignored, as the XDG rules say.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + QLatin1String(fallbackBelowHome));
}

} // namespace

QString dataHome()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}
QString cacheHome()
{
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

QString ensureDirectory(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    QString built = clean.startsWith(u'/') ? QStringLiteral("/") : QString();
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    // “/a/b” tries “/a”, then “/a/b”. Calling mkdir first and looking only when it fails lets a
    // folder made meanwhile by another process count as success.
    for (const QString& part : parts) {
        if (!built.isEmpty() && !built.endsWith(u'/'))
            built += u'/';
        built += part;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0755) == 0)
            continue;
        // Saved now because the stat below may overwrite errno.
        const int error = errno;
        struct stat info { };
        if (error == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // EEXIST here means that the name is taken but no directory could be confirmed there,
        // hence ENOTDIR. Folders already made higher up remain.
        throw FileError::fromErrno(error == EEXIST ? ENOTDIR : error, FileError::Access::write, built);
    }
    return path;
}

QString ensurePrivateDirectory(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    // “/x” gives 0 and “x” gives -1: neither has a parent to create.
    if (slash > 0)
        ensureDirectory(clean.left(slash));
    const QByteArray native = QFile::encodeName(clean);
    // Made private from the start; an older folder is narrowed.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw FileError::fromErrno(errno, FileError::Access::write, path);
    struct stat info { };
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw FileError::fromErrno(ENOTDIR, FileError::Access::write, path);
    // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both reset to
    // 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw FileError::fromErrno(errno, FileError::Access::write, path);
    return path;
}

QString applicationSupportDirectory()
{
    return ensureDirectory(dataHome() + u'/' + QLatin1String(folderName));
}

QString speechAudioCacheDirectory()
{
    return ensurePrivateDirectory(cacheHome() + u'/' + QLatin1String(folderName) + QStringLiteral("/SpeechAudio"));
}

QStringList legacyAudioCacheDirectories()
{
    const QString first = cacheHome() + u'/' + QLatin1String(folderName) + QStringLiteral("/AudioCache");
    // Asking for this path creates the application's data folder as a side effect, but not
    // AudioCache.
    const QString second = applicationSupportDirectory() + QStringLiteral("/AudioCache");
    return { first, second };
}

} // namespace lectoria::AppDirectories
