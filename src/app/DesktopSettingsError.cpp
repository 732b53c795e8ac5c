/*
 * Builds the settings error, handing AppError the same reason twice and keeping it with the case
 * for the header's equality comparison.
 */
#include "app/DesktopSettingsError.h"

namespace lectoria {

DesktopSettingsError::DesktopSettingsError(Case errorCase, const QString& reason)
    : AppError(domainName, static_cast<int>(errorCase), reason, reason)
    , m_case(errorCase)
    , m_reason(reason)
{
}

DesktopSettingsError DesktopSettingsError::unavailable(const QString& reason)
{
    return DesktopSettingsError(Case::unavailable, reason);
}

} // namespace lectoria
