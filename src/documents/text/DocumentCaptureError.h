#pragma once

#include "base/AppError.h"

namespace lectoria {

// A document that cannot be read, with the text the user sees.
class DocumentCaptureError : public AppError {
public:
    enum class Case { unsupportedFileType, unsupportedTextEncoding, unreadableDocument };

    // `extension`: the file's extension in lower case, or "unknown"; only for unsupportedFileType.
    static DocumentCaptureError unsupportedFileType(const QString& extension);
    static DocumentCaptureError unsupportedTextEncoding();
    static DocumentCaptureError unreadableDocument();

    Case errorCase() const { return m_case; }
    const QString& extension() const { return m_extension; }
    bool operator==(const DocumentCaptureError& other) const
    {
        return m_case == other.m_case && m_extension == other.m_extension;
    }

    static inline const QString domainName = QStringLiteral("LectoriaMac.DocumentCaptureError");

private:
    DocumentCaptureError(Case errorCase, const QString& extension, const QString& description);

    Case m_case;
    QString m_extension;
};

} // namespace lectoria
