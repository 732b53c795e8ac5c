#pragma once

#include "base/AppError.h"

struct zip_error;

namespace lectoria {

// A failure of the ZIP reader or writer: an unreadable archive, damaged data, a checksum
// mismatch. The code is libzip's error code.
class ZipError : public AppError {
public:
    ZipError(int code, const QString& detail);
    // From a libzip error owned by an archive or file.
    static ZipError from(zip_error* error);
    // From a libzip error of our own, which is released.
    static ZipError taking(zip_error* error);

    static inline const QString domainName = QStringLiteral("ZipError");
};

} // namespace lectoria
