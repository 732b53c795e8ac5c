#pragma once

#include <QByteArrayView>

#include <optional>

namespace lectoria {

// What a file handed to the Word loader is, judged from its bytes; it stands for the type a
// document importer reports. Only these types are accepted.
enum class WordDocumentType { officeOpenXML, doc, wordML, openDocument, rtf, html };

// The type of the bytes, or none for anything else (plain text, PDF, other archives).
std::optional<WordDocumentType> sniffWordDocumentType(QByteArrayView data);

} // namespace lectoria
