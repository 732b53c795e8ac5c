#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace lectoria {

// Converts doc, WordML and OpenDocument files to docx with LibreOffice running headless: one
// conversion at a time, in a private profile folder, within a time limit.
class LibreOfficeConverter {
public:
    static bool isAvailable();
    // The docx bytes of `data` (a file of type `extension`), or none when LibreOffice is missing,
    // fails or takes too long.
    static std::optional<QByteArray> convertToDocx(
        const QByteArray& data, const QString& extension, std::chrono::seconds timeout = std::chrono::seconds(120));
};

} // namespace lectoria
