#pragma once

#include "base/AppError.h"

namespace lectoria {

// The settings folder could not be had; the user sees the carried reason unchanged.
class DesktopSettingsError : public AppError {
public:
    enum class Case { unavailable };

    static DesktopSettingsError unavailable(const QString& reason);

    Case errorCase() const { return m_case; }
    const QString& reason() const { return m_reason; }
    bool operator==(const DesktopSettingsError& other) const
    {
        return m_case == other.m_case && m_reason == other.m_reason;
    }

    static inline const QString domainName = QStringLiteral("LectoriaMac.DesktopSettingsError");

private:
    DesktopSettingsError(Case errorCase, const QString& reason);

    Case m_case;
    QString m_reason;
};

} // namespace lectoria
