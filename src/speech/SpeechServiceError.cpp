/*
 * Gives each failure of the speech client a numeric code and a text for the user, both handed to
 * AppError on construction. Instances come from the named factories, which fill in the details
 * their case carries and leave the rest at none, 0 or empty.
 */
#include "speech/SpeechServiceError.h"

namespace lectoria {

// The code passed to AppError is the enumerator's position, so reordering Case changes the codes.
// describe() is static and can therefore run before the members exist.
SpeechServiceError::SpeechServiceError(
    Case errorCase, std::optional<double> retryAfter, int statusCode, const QString& message)
    : AppError(domainName, static_cast<int>(errorCase), describe(errorCase, message), describe(errorCase, message))
    , m_case(errorCase)
    , m_retryAfter(retryAfter)
    , m_statusCode(statusCode)
    , m_message(message)
{
}

QString SpeechServiceError::describe(Case errorCase, const QString& message)
{
    // Without a default label, compilers can warn when a new Case has no text here.
    switch (errorCase) {
    case Case::rateLimited:
        return message.isEmpty() ? QStringLiteral("Lectoria is busy. Please try again in a moment.") : message;
    case Case::server:
        // Shown as it is, so whoever creates a server error must supply a usable text.
        return message;
    case Case::signInRequired:
        return QStringLiteral("Sign in to Lectoria to listen.");
    case Case::invalidResponse:
        return QStringLiteral("Lectoria received an invalid audio response. Please try again.");
    case Case::missingWordTimings:
        return QStringLiteral("Lectoria received audio without word timings. Please try again.");
    }
    return message;
}

SpeechServiceError SpeechServiceError::rateLimited(std::optional<double> retryAfter, const QString& message)
{
    // The status stays 0 even though this stands for a 429; only server() records one.
    return SpeechServiceError(Case::rateLimited, retryAfter, 0, message);
}

SpeechServiceError SpeechServiceError::server(int statusCode, const QString& message)
{
    return SpeechServiceError(Case::server, std::nullopt, statusCode, message);
}

SpeechServiceError SpeechServiceError::signInRequired()
{
    return SpeechServiceError(Case::signInRequired, std::nullopt, 0, {});
}

SpeechServiceError SpeechServiceError::invalidResponse()
{
    return SpeechServiceError(Case::invalidResponse, std::nullopt, 0, {});
}

SpeechServiceError SpeechServiceError::missingWordTimings()
{
    return SpeechServiceError(Case::missingWordTimings, std::nullopt, 0, {});
}

bool SpeechServiceError::operator==(const SpeechServiceError& other) const
{
    // The user-facing text needs no comparison, as it follows from the case and the message.
    return m_case == other.m_case && m_retryAfter == other.m_retryAfter && m_statusCode == other.m_statusCode
        && m_message == other.m_message;
}

} // namespace lectoria
