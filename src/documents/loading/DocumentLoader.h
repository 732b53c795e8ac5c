#pragma once

#include "documents/PagedDocument.h"
#include "documents/pdf/PDFImport.h"

#include <QCoroTask>
#include <QString>

// The one door to reading a document file: which reader a file goes to, and the entry of each road.
namespace lectoria::DocumentLoader {

enum class Kind {
    text, // plain text (Markdown included), RTF and HTML: readText
    paged, // Word, OpenDocument and EPUB: loadPaged
    pdf, // PDFImport::run
};

// By the path extension in lower case: "pdf", one of PagedDocument::pagedExtensions, else text.
Kind kindOf(const QString& path);

// The reading text of a plain-text, RTF or HTML file, chosen by its content type (from its contents
// and name, else from its extension alone). Synchronous; call it off the GUI thread. Throws FileError
// when the file cannot be read (it is not a regular file, or too large to be a reading's text) or an
// RTF file is malformed, DocumentCaptureError for other types (unsupportedFileType) and undecodable
// plain text (unsupportedTextEncoding), CaptureError emptyText for plain text that is binary data
// (NUL characters), and TextTooLongError for a text longer than a reading may be. Empty text is no
// error.
QString readText(const QString& path);

// A paged document: an "epub" file (any letter case) goes to the EPUB reader, every other file to the
// Word loader; the whole load runs on the global pool, none of it on the calling (GUI) thread. Throws
// DocumentCaptureError (unreadableDocument) or CaptureError (emptyText); file errors pass through.
QCoro::Task<PagedDocument> loadPaged(QString path);

} // namespace lectoria::DocumentLoader
