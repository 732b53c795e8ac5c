#pragma once

#include "base/AppError.h"

namespace lectoria {

// A failure of the ZIP reader or writer: an unreadable archive, damaged data, a checksum
// mismatch. The code is libzip's error code.
class ZipError : public AppError {
public:
    ZipError(int code, const QString& detail);
    static inline const QString domainName = QStringLiteral("ZipError");
};

} // namespace lectoria
