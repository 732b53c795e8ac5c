#pragma once

#include "documents/PagedDocument.h"

#include <QString>

namespace lectoria {

// Loads a Word docx, doc or WordML file or an OpenDocument text as a paged document. docx goes
// through the style pass and our importer; the others are converted to docx by LibreOffice first
// (RTF and HTML files read by their own readers). Synchronous; run it off the GUI thread.
class WordDocumentLoader {
public:
    // Throws DocumentCaptureError (unreadableDocument) or CaptureError (emptyText).
    static PagedDocument load(const QString& path);
    // The same for bytes already read.
    static PagedDocument loadData(const QByteArray& data);
};

} // namespace lectoria
