#pragma once

#include "base/AppError.h"

namespace lectoria {

// A failure of capturing text; the user-facing description is the case's fixed text.
class CaptureError : public AppError {
public:
    enum class Case { emptyText, clipboardUnavailable, accessibilityPermissionRequired, selectedTextUnavailable };

    explicit CaptureError(Case errorCase);

    Case errorCase() const { return m_case; }
    bool operator==(const CaptureError& other) const { return m_case == other.m_case; }

    static QString description(Case errorCase);
    static inline const QString domainName = QStringLiteral("LectoriaMac.CaptureError");

private:
    Case m_case;
};

} // namespace lectoria
