#pragma once

#include "documents/AttributedText.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The readers of RTF and HTML files and the clean-up of rich text they share; DocumentLoader::readText
// chooses among them and plain text. Everything here is synchronous; call it off the GUI thread.
namespace lectoria {

QString readRTFText(const QString& path);
QString readHTMLText(const QString& path);

// What one HTML file may bring to Qt's importer, as much as one chapter of a book may: the importer
// takes some 20 µs and a kilobyte for each element, a few hundred bytes for each attribute, and makes
// every place of a table's grid a cell of its own.
struct HTMLLimits {
    qint64 maximumElements = 200'000;
    qint64 maximumAttributes = 1'000'000;
    qint64 maximumTableCells = 100'000;
};

// HTML bytes decoded as an importer would: a byte-order mark first, then a charset declared in
// the first 4,096 bytes, then UTF-8 when valid, else Windows-1252.
QString decodeHTML(QByteArrayView data);
// HTML parsed with nothing loaded from outside, as attributed text; its markup bounded first
// (boundedMarkup), so that time and memory grow with the file alone. Markup that opens more elements,
// writes more attributes or keeps more table cells than `limits` allow is refused before the importer
// sees it: throws DocumentCaptureError (unreadableDocument).
AttributedText importHTML(QByteArrayView data, const HTMLLimits& limits = {});

// The reading text of an imported rich text: Symbol repair, form feeds as paragraph breaks,
// paragraphs cleaned by appendCleanParagraph and joined by a blank line.
QString readingTextOfRichText(const AttributedText& text);

// Splits a paragraph at U+2028, trims spaces and tabs from the pieces, drops the empty ones,
// and appends the rest joined by line feeds (nothing when none is left).
void appendCleanParagraph(QStringView paragraph, QStringList& list);

} // namespace lectoria
