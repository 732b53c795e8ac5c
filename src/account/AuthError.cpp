/*
 * Builds the account errors: the kind becomes the AppError code, and the text is the given message
 * for rejected and server or a fixed sentence for the other two.
 */
#include "account/AuthError.h"

namespace lectoria {

namespace {

QString describe(AuthError::Kind kind, const QString& message)
{
    switch (kind) {
    case AuthError::Kind::rejected:
    case AuthError::Kind::server:
        return message;
    case AuthError::Kind::network:
        return QStringLiteral("Network error. Check your connection and try again.");
    case AuthError::Kind::invalidResponse:
        return QStringLiteral("Unexpected response from the server.");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

} // namespace

AuthError::AuthError(Kind kind, const QString& message)
    : AppError(domainName, static_cast<int>(kind), describe(kind, message), describe(kind, message))
    , m_kind(kind)
    , m_message(message)
{
}

} // namespace lectoria
