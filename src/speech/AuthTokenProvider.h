#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lectoria {

// Where the speech client gets bearer tokens. Several calls may run at once.
class AuthTokenProvider {
public:
    virtual ~AuthTokenProvider() = default;
    // The current token, or none; asked once before each chunk request.
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
    // A freshly refreshed token, or none; asked at most once per chunk request, after a 401.
    virtual QCoro::Task<std::optional<QString>> refreshedAccessToken() = 0;
};

} // namespace lectoria
