#pragma once

#include "capturetypes/TextTooLongError.h"
#include "documents/AttributedText.h"
#include "documents/PageSetup.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lectoria {

class AttributedTextBuilder;

// A Word, OpenDocument or EPUB document as one attributed text laid out on pages. The text's
// string is the document's reading text: every offset exchanged for it indexes that string.
struct PagedDocument {
    SharedAttributedText text; // never changed after loading
    PageSetup pageSetup;
    std::optional<QString> title; // an EPUB book's title

    // Lower-case extensions of the files opened as paged documents: docx, doc, odt, epub.
    static const QStringList& pagedExtensions();

    // The longest reading text a paged document may have, in UTF-16 units: that of every reading, small
    // enough that text and formatting stay well within a gigabyte and that even a book filling it
    // imports within 20 seconds (the importer and the layout grow with it). The readers refuse a longer
    // one as too large (DocumentArchive::Refusal::tooLarge, shown as an unreadable document), and bound
    // what they parse so that the refusal comes before memory grows.
    static constexpr qsizetype maximumTextLength = TextTooLongError::maximumLength;
    // The most pages its laid-out form may fill: page breaks and spacing make pages of a few
    // characters, and laying them out costs with every page. The import stops laying out beyond it
    // and refuses the document as unreadable.
    static constexpr qint64 maximumPageCount = 10'000;
};

// The MIME types the open dialog and drops accept: plain text, RTF, HTML and PDF, then the types
// of the extensions md, markdown and the paged ones, each once, where the MIME database knows one.
QStringList supportedDocumentTypes();

// Gives a text its reading marks: Symbol repair, each form feed becomes a line feed marked
// `pageBreak`, and a line feed marked `readingParagraphSeparator` goes between every two
// neighbouring non-blank paragraphs.
AttributedText markReadingBreaks(const AttributedText& text);

// The separator to append to a non-empty `result` next: a line feed with the attributes of its
// last character and the separator mark; a page break on that character moves onto it.
AttributedText readingParagraphSeparator(AttributedTextBuilder& result);

} // namespace lectoria
