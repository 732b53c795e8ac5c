#include "documents/word/WordDocumentType.h"

#include <QByteArray>

namespace lectoria {

std::optional<WordDocumentType> sniffWordDocumentType(QByteArrayView data)
{
    if (data.startsWith("PK\x03\x04")) {
        // An OpenDocument text names its type in its first entry; a Word package in its relationships.
        if (data.size() > 38 && data.sliced(30, 8) == "mimetype"
            && data.sliced(38).startsWith("application/vnd.oasis.opendocument.text"))
            return WordDocumentType::openDocument;
        // Any other package is read as Office Open XML; one without a main document fails there.
        return WordDocumentType::officeOpenXML;
    }
    if (data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return WordDocumentType::doc;
    if (data.startsWith("{\\rtf"))
        return WordDocumentType::rtf;
    const QByteArray head = data.first(std::min<qsizetype>(data.size(), 4096)).toByteArray();
    if (head.contains("progid=\"Word.Document\"") || head.contains("<w:wordDocument"))
        return WordDocumentType::wordML;
    const QByteArray lower = head.toLower();
    if (lower.contains("<html") || lower.contains("<!doctype html"))
        return WordDocumentType::html;
    return std::nullopt;
}

} // namespace lectoria
