#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace lectoria {

// The one root of every failure the system throws. An error has a domain and a code (what
// diagnostics record), a description for logs and fallbacks, and optionally a sentence meant
// for the user.
class AppError : public std::exception {
public:
    AppError(QString domain, int code, QString localizedDescription,
        std::optional<QString> userFacingDescription = std::nullopt);
    ~AppError() override;

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& localizedDescription() const { return m_localizedDescription; }
    const std::optional<QString>& userFacingDescription() const { return m_userFacingDescription; }

    const char* what() const noexcept override;

private:
    QString m_domain;
    int m_code;
    QString m_localizedDescription;
    std::optional<QString> m_userFacingDescription;
    QByteArray m_what;
};

// Thrown by stored-data decoders (JSON of the library, the cache, layouts) when the data does not
// have the expected shape.
class DecodingError : public AppError {
public:
    explicit DecodingError(const QString& detail);
    static inline const QString domainName = QStringLiteral("DecodingError");
    // The code every decoding failure carries: data that is corrupt or not of the expected shape. It
    // is the code failure records and support reports show for it.
    static constexpr int corruptDataCode = 4864;
};

// Thrown by an awaited operation whose cancellation token fired.
class CancellationError : public AppError {
public:
    CancellationError();
    static inline const QString domainName = QStringLiteral("CancellationError");
};

} // namespace lectoria
