/*
 * Gives each reason for refusing a PDF its error code and its sentence for the user.
 */
#include "documents/pdf/PDFImportError.h"

namespace lectoria {

// The code is the case's position in the enum (locked is 1), so reordering cases changes it.
PDFImportError::PDFImportError(Case errorCase)
    : AppError(domainName, static_cast<int>(errorCase), errorDescription(errorCase), errorDescription(errorCase))
    , m_case(errorCase)
{
}

QString PDFImportError::errorDescription(Case errorCase)
{
    switch (errorCase) {
    case Case::unreadable:
        return QStringLiteral("The PDF could not be opened.");
    case Case::locked:
        return QStringLiteral(
            "This PDF is password-protected. Remove the password in a PDF viewer, then add it again.");
    case Case::noText:
        return QStringLiteral("This PDF has no selectable text, so there's nothing to read. Scanned pages need text "
                              "recognition first.");
    }
    // Reached only by a value outside the enum, which gets an empty sentence.
    return {};
}

} // namespace lectoria
