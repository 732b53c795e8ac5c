#pragma once

#include "base/AppError.h"

namespace lectoria {

// Why a PDF could not become a reading; each case has its sentence for the user.
class PDFImportError : public AppError {
public:
    enum class Case { unreadable, locked, noText };

    explicit PDFImportError(Case errorCase);

    Case errorCase() const { return m_case; }
    static QString errorDescription(Case errorCase);
    bool operator==(const PDFImportError& other) const { return m_case == other.m_case; }

    static inline const QString domainName = QStringLiteral("PDFImportError");

private:
    Case m_case;
};

} // namespace lectoria
