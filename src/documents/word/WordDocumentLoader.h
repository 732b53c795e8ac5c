#pragma once

#include "documents/PagedDocument.h"

#include <QString>

namespace lectoria {

// What one Word document may bring in. Beyond any of these it is refused as unreadable before its
// memory grows: its markup parts are held whole and parsed into trees.
struct WordDocumentLimits {
    qint64 maximumPartBytes = 64 * 1024 * 1024; // one markup part, as inflated
    // In all markup parts together. The style pass, the importer and the layout take some 10 µs and
    // 400 bytes per element: this keeps a document well within 20 seconds and a gigabyte, and is some
    // three times the elements of a thousand-page report.
    qint64 maximumElements = 750'000;
    // Of attributes, namespace declarations included: real documents write one or two an element, and
    // the style pass, the importer and the layout take some 3 µs and 300 bytes for each.
    qint64 maximumAttributes = 1'500'000;
    // In all markup parts together, repeats counted: a converter and the layout make every cell.
    qint64 maximumTableCells = 100'000;
    qsizetype maximumTextLength = PagedDocument::maximumTextLength;
};

// Loads a Word docx, doc or WordML file or an OpenDocument text as a paged document. docx goes
// through the style pass and our importer; the others are converted to docx by LibreOffice first
// (RTF and HTML files read by their own readers). Synchronous; run it off the GUI thread.
class WordDocumentLoader {
public:
    using Limits = WordDocumentLimits;

    // Throws DocumentCaptureError (unreadableDocument) or CaptureError (emptyText).
    static PagedDocument load(const QString& path);
    // The same for bytes already read.
    static PagedDocument loadData(const QByteArray& data, const Limits& limits = {});
};

} // namespace lectoria
