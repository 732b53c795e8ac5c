#pragma once

#include "base/AppError.h"

#include <QFileDevice>

namespace lectoria {

// A file-system failure, with the file codes the message tables use.
class FileError : public AppError {
public:
    enum Code : int {
        readUnknown = 256,
        readNoPermission = 257,
        readCorruptFile = 259, // read, but not in the format the reader expects
        readNoSuchFile = 260,
        readTooLarge = 263, // larger than its reader takes
        writeUnknown = 512,
        writeNoPermission = 513,
        writeOutOfSpace = 640,
    };

    enum class Access { read, write };

    FileError(int code, const QString& path, const QString& detail = {});

    // Maps an errno value of a failed read or write to its file code.
    static int codeForErrno(int errnoValue, Access access);
    static FileError fromErrno(int errnoValue, Access access, const QString& path);
    // QFileDevice keeps only a coarse error; errno at the time of the failure refines it.
    static FileError fromDevice(const QFileDevice& device, Access access, int errnoValue = 0);

    static inline const QString domainName = QStringLiteral("FileErrorDomain");
};

} // namespace lectoria
