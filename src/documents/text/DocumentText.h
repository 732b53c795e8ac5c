#pragma once

#include "capture/TextCaptureRequest.h"
#include "documents/AttributedText.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QUrl>

// Reading text from plain-text (Markdown included), RTF and HTML files. Everything here is
// synchronous; call it off the GUI thread.
namespace lectoria {

// The request for one dropped or opened file: droppedFile, the file name without its extension,
// the URL, the text and now. Throws what readDocumentText throws.
TextCaptureRequest textCaptureRequestFromFile(const QUrl& url);

// The reading text of a plain-text, RTF or HTML file, chosen by its content type (from its
// contents and name, else from its extension alone). Throws FileError when the file cannot be
// read or an RTF file is malformed, DocumentCaptureError for other types (unsupportedFileType)
// and undecodable plain text (unsupportedTextEncoding). Empty text is no error here.
QString readDocumentText(const QString& path);

QString readRTFText(const QString& path);
QString readHTMLText(const QString& path);

// HTML bytes decoded as an importer would: a byte-order mark first, then a charset declared in
// the first 4,096 bytes, then UTF-8 when valid, else Windows-1252.
QString decodeHTML(QByteArrayView data);
// HTML parsed with nothing loaded from outside, as attributed text.
AttributedText importHTML(QByteArrayView data);

// The reading text of an imported rich text: Symbol repair, form feeds as paragraph breaks,
// paragraphs cleaned by appendCleanParagraph and joined by a blank line.
QString readingTextOfRichText(const AttributedText& text);

// Splits a paragraph at U+2028, trims spaces and tabs from the pieces, drops the empty ones,
// and appends the rest joined by line feeds (nothing when none is left).
void appendCleanParagraph(QStringView paragraph, QStringList& list);

} // namespace lectoria
