/*
 * Turns system error numbers and Qt device errors into errors with a code and a readable sentence.
 * The direction of the access helps to pick the code, the code picks the sentence, and the
 * system's or Qt's own text is appended as detail. A device error is translated through errno when
 * one is given, and through Qt's error category otherwise.
 */
#include "base/FileError.h"

#include <cerrno>
#include <cstring>

#include <QFileInfo>

namespace lectoria {

namespace {

// The sentence names the file as the user knows it: by its name, not by where it lies.
QString describe(int code, const QString& path)
{
    // A path ending in a slash has an empty file name and is called just “The file”.
    const QString fileName = QFileInfo(path).fileName();
    const QString name
        = fileName.isEmpty() ? QStringLiteral("The file") : QStringLiteral("The file “%1”").arg(fileName);
    switch (code) {
    case FileError::readNoPermission:
        return name + QStringLiteral(" couldn’t be opened because you don’t have permission to view it.");
    case FileError::readNoSuchFile:
        return name + QStringLiteral(" couldn’t be opened because there is no such file.");
    case FileError::readTooLarge:
        return name + QStringLiteral(" couldn’t be opened because it is too large.");
    case FileError::writeNoPermission:
        return name + QStringLiteral(" couldn’t be saved because you don’t have permission.");
    case FileError::writeOutOfSpace:
        return name + QStringLiteral(" couldn’t be saved because there isn’t enough space.");
    case FileError::writeUnknown:
        return name + QStringLiteral(" couldn’t be saved.");
    // readUnknown ends up here, as does a code without a sentence of its own.
    default:
        return name + QStringLiteral(" couldn’t be opened.");
    }
}

} // namespace

// With writeOutOfSpace, “/tmp/a.txt” and the detail “No space left on device”, the description is:
// The file “a.txt” couldn’t be saved because there isn’t enough space. No space left on device
FileError::FileError(int code, const QString& path, const QString& detail)
    : AppError(domainName, code, detail.isEmpty() ? describe(code, path) : describe(code, path) + u' ' + detail)
{
}

int FileError::codeForErrno(int errnoValue, Access access)
{
    const bool write = access == Access::write;
    switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
        return write ? writeNoPermission : readNoPermission;
    case ENOENT:
    case ENOTDIR:
        // When writing, these concern the destination's folder rather than a file to open, so the
        // general code is used and the detail tells the cause.
        return write ? writeUnknown : readNoSuchFile;
    case ENOSPC:
    case EDQUOT:
        return write ? writeOutOfSpace : readUnknown;
    default:
        return write ? writeUnknown : readUnknown;
    }
}

FileError FileError::fromErrno(int errnoValue, Access access, const QString& path)
{
    // Zero means no known cause; strerror would still return a text for it, so the detail is left
    // empty.
    return FileError(codeForErrno(errnoValue, access), path,
        errnoValue ? QString::fromLocal8Bit(std::strerror(errnoValue)) : QString());
}

FileError FileError::fromDevice(const QFileDevice& device, Access access, int errnoValue)
{
    if (errnoValue != 0)
        return fromErrno(errnoValue, access, device.fileName());
    // Kept for device errors that the switch does not refine.
    int code = access == Access::write ? writeUnknown : readUnknown;
    switch (device.error()) {
    case QFileDevice::PermissionsError:
        code = access == Access::write ? writeNoPermission : readNoPermission;
        break;
    case QFileDevice::OpenError:
        // OpenError does not tell why opening failed, so a missing file is recognised by looking
        // for it afterwards.
        if (!QFileInfo::exists(device.fileName()) && access == Access::read)
            code = readNoSuchFile;
        break;
    case QFileDevice::ResourceError:
        // Without an errno, a resource error during a write is reported as lack of space.
        code = access == Access::write ? writeOutOfSpace : readUnknown;
        break;
    default:
        break;
    }
    return FileError(code, device.fileName(), device.errorString());
}

} // namespace lectoria
