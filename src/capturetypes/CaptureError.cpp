/*
 * Builds a capture failure as an AppError with a fixed domain, passing the case's one sentence for
 * both text arguments.
 */
#include "capturetypes/CaptureError.h"

namespace lectoria {

// The code is the enumerator's integer value, so reordering or inserting cases changes the codes
// of the others.
CaptureError::CaptureError(Case errorCase)
    : AppError(domainName, static_cast<int>(errorCase), description(errorCase), description(errorCase))
    , m_case(errorCase)
{
}

QString CaptureError::description(Case errorCase)
{
    switch (errorCase) {
    case Case::emptyText:
        return QStringLiteral("There is no readable text to open.");
    case Case::clipboardUnavailable:
        return QStringLiteral("The clipboard does not contain text.");
    case Case::accessibilityPermissionRequired:
        return QStringLiteral("Accessibility permission is required to read selected text.");
    case Case::selectedTextUnavailable:
        return QStringLiteral("No selected text was available in the active app.");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace lectoria
