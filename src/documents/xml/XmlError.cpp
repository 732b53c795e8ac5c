/*
 * Passes an XML error code and its detail to AppError under one domain.
 */
#include "documents/xml/XmlError.h"

namespace lectoria {

XmlError::XmlError(Code code, const QString& detail)
    : AppError(domainName, code, detail)
{
}

} // namespace lectoria
