#pragma once

#include "base/AppError.h"

namespace lectoria {

// A failure of the account API client, with its user-facing text.
class AuthError : public AppError {
public:
    enum class Kind {
        rejected, // the service refused the credentials (400, 401, 403)
        server, // any other non-2xx answer
        network,
        invalidResponse,
    };

    static AuthError rejected(const QString& message) { return AuthError(Kind::rejected, message); }
    static AuthError server(const QString& message) { return AuthError(Kind::server, message); }
    static AuthError network() { return AuthError(Kind::network, {}); }
    static AuthError invalidResponse() { return AuthError(Kind::invalidResponse, {}); }

    Kind kind() const { return m_kind; }
    // The payload of `rejected` and `server`; empty for the others.
    const QString& message() const { return m_message; }

    bool operator==(const AuthError& other) const { return m_kind == other.m_kind && m_message == other.m_message; }

    static inline const QString domainName = QStringLiteral("AuthError");

private:
    AuthError(Kind kind, const QString& message);

    Kind m_kind;
    QString m_message;
};

} // namespace lectoria
