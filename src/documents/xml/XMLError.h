#pragma once

#include "base/AppError.h"

namespace lectoria {

// A failure of the XML layer: markup that is not well-formed, markup that declares entities,
// an XPath expression that cannot be evaluated, markup that asks more of the parser or a tree than
// they may give (tooLarge).
class XMLError : public AppError {
public:
    enum Code : int {
        malformed = 1,
        declaresEntities = 2,
        invalidXPath = 3,
        tooLarge = 4,
    };

    XMLError(Code code, const QString& detail);

    static inline const QString domainName = QStringLiteral("XMLError");
};

} // namespace lectoria
