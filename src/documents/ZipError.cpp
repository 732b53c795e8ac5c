/*
 * Wraps libzip errors as exceptions of the application, keeping libzip's code and message text.
 */
#include "documents/ZipError.h"

#include <zip.h>

namespace lectoria {

ZipError::ZipError(int code, const QString& detail)
    : AppError(domainName, code, QStringLiteral("The archive couldn’t be read. ") + detail)
{
}

ZipError ZipError::from(zip_error* error)
{
    return ZipError(zip_error_code_zip(error), QString::fromUtf8(zip_error_strerror(error)));
}

ZipError ZipError::taking(zip_error* error)
{
    // Made first, because zip_error_fini may free the text that zip_error_strerror returned.
    const ZipError made = from(error);
    zip_error_fini(error);
    return made;
}

} // namespace lectoria
