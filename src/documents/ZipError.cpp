#include "documents/ZipError.h"

namespace lectoria {

ZipError::ZipError(int code, const QString& detail)
    : AppError(domainName, code, QStringLiteral("The archive couldn’t be read. ") + detail)
{
}

} // namespace lectoria
