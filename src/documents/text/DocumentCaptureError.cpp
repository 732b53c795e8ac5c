/*
 * Builds the errors for documents that cannot be read, one factory for each case, each fixing the
 * case and the message for the user.
 */
#include "documents/text/DocumentCaptureError.h"

namespace lectoria {

// The enum's position becomes the numeric code of the AppError, so reordering Case changes the
// codes.
DocumentCaptureError::DocumentCaptureError(Case errorCase, const QString& extension, const QString& description)
    : AppError(domainName, static_cast<int>(errorCase), description, description)
    , m_case(errorCase)
    , m_extension(extension)
{
}

DocumentCaptureError DocumentCaptureError::unsupportedFileType(const QString& extension)
{
    // The dot is part of the message, so "pages" gives "Lectoria cannot read .pages files yet."
    return DocumentCaptureError(Case::unsupportedFileType, extension,
        QStringLiteral("Lectoria cannot read .") + extension + QStringLiteral(" files yet."));
}

DocumentCaptureError DocumentCaptureError::unsupportedTextEncoding()
{
    return DocumentCaptureError(
        Case::unsupportedTextEncoding, {}, QStringLiteral("The document text encoding is not supported."));
}

DocumentCaptureError DocumentCaptureError::unreadableDocument()
{
    return DocumentCaptureError(Case::unreadableDocument, {},
        QStringLiteral("Lectoria couldn’t open this document. It may be damaged or password-protected."));
}

} // namespace lectoria
