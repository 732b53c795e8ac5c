/*
 * Fills the fields that the application's errors share and renders the what() text during
 * construction, so that what() only returns a stored pointer.
 */
#include "base/AppError.h"

namespace lectoria {

// The parameters are already moved from when m_what is built, so it reads the members, which must
// stay declared before it. A CancellationError yields “CancellationError 1: The operation was
// cancelled.”
AppError::AppError(QString domain, int code, QString localizedDescription, std::optional<QString> userFacingDescription)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_localizedDescription(std::move(localizedDescription))
    , m_userFacingDescription(std::move(userFacingDescription))
    , m_what(QStringLiteral("%1 %2: %3").arg(m_domain).arg(m_code).arg(m_localizedDescription).toUtf8())
{
}

AppError::~AppError() = default;

const char* AppError::what() const noexcept
{
    return m_what.constData();
}

DecodingError::DecodingError(const QString& detail)
    : AppError(domainName, corruptDataCode,
        QStringLiteral("The data couldn’t be read because it isn’t in the correct format. ") + detail)
{
}

CancellationError::CancellationError()
    : AppError(domainName, 1, QStringLiteral("The operation was cancelled."))
{
}

} // namespace lectoria
