/*
 * Gives each update failure its message for the user and passes it to the AppError base together
 * with the domain and the numeric code.
 */
#include "platform/update/UpdateError.h"

namespace lectoria {

namespace {

// The switch has no default, so compilers can warn when a new code lacks a text; the empty string
// after it serves values outside the enum.
QString description(UpdateError::Code code)
{
    switch (code) {
    case UpdateError::Code::invalidFeed:
        return QStringLiteral("The update information could not be read.");
    case UpdateError::Code::feedUnavailable:
        return QStringLiteral("Lectoria couldn’t check for updates. Please try again later.");
    case UpdateError::Code::downloadFailed:
        return QStringLiteral("The update couldn’t be downloaded. Please try again later.");
    case UpdateError::Code::badSignature:
        return QStringLiteral("The update is improperly signed and could not be validated.");
    case UpdateError::Code::invalidKey:
        return QStringLiteral("The update signing key of this copy of Lectoria is not valid.");
    case UpdateError::Code::insecureURL:
        return QStringLiteral("The update is not offered over a secure connection.");
    }
    return QString();
}

} // namespace

UpdateError::UpdateError(Code code)
    : AppError(domain, static_cast<int>(code), description(code), description(code))
    , m_code(code)
{
}

} // namespace lectoria
