#pragma once

#include "base/AppError.h"

#include <QString>

#include <optional>

namespace lectoria {

// The failures of the text-to-speech client, each with its user-facing text. `signInRequired` is also
// raised by token providers when nobody is signed in.
class SpeechServiceError : public AppError {
public:
    enum class Case { rateLimited, server, signInRequired, invalidResponse, missingWordTimings };

    // The service answered 429; `retryAfter` in seconds from "Retry-After", `message` its "error" or empty.
    static SpeechServiceError rateLimited(std::optional<double> retryAfter, const QString& message);
    // Another status that is not success; `message` the body's "error", else "HTTP <status>".
    static SpeechServiceError server(int statusCode, const QString& message);
    static SpeechServiceError signInRequired();
    static SpeechServiceError invalidResponse();
    static SpeechServiceError missingWordTimings();

    Case errorCase() const { return m_case; }
    const std::optional<double>& retryAfter() const { return m_retryAfter; }
    int statusCode() const { return m_statusCode; }
    const QString& message() const { return m_message; }

    QString errorDescription() const { return *userFacingDescription(); }

    bool operator==(const SpeechServiceError& other) const;

    static inline const QString domainName = QStringLiteral("SpeechServiceError");

private:
    SpeechServiceError(Case errorCase, std::optional<double> retryAfter, int statusCode, const QString& message);
    static QString describe(Case errorCase, const QString& message);

    Case m_case;
    std::optional<double> m_retryAfter;
    int m_statusCode;
    QString m_message;
};

} // namespace lectoria
