/*
 * Passes the code and detail to AppError under domainName.
 */
#include "documents/xml/XMLError.h"

namespace lectoria {

XMLError::XMLError(Code code, const QString& detail)
    : AppError(domainName, code, detail)
{
}

} // namespace lectoria
