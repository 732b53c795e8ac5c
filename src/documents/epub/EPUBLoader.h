#pragma once

#include "documents/AttributedText.h"
#include "documents/PagedDocument.h"
#include "documents/TextAttributes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lectoria {

// An EPUB book read into one attributed text, chapters separated by page breaks.
struct EPUBBook {
    AttributedText text;
    std::optional<QString> title;
};

// What one book may bring in. Beyond any of these it is refused as unreadable before its memory
// grows: chapters are held whole, and the HTML importer takes about a kilobyte per element.
struct EPUBLimits {
    qint64 maximumPartBytes = 32 * 1024 * 1024; // one chapter, style sheet or other markup file
    // The chapters of the reading order together, as they are rendered: as much markup makes at most
    // as much text, so this also keeps the text within its bound. Pictures and style sheets are not
    // laid out as text; they stay within the archive's limits.
    qint64 maximumMarkupBytes = 32 * 1024 * 1024;
    // Rendering takes some 25 µs and a kilobyte per element, paragraphs more, and a few hundred bytes
    // per attribute: these keep a book well within 20 seconds and a gigabyte.
    qint64 maximumChapterElements = 200'000;
    qint64 maximumBookElements = 300'000;
    qint64 maximumBookAttributes = 1'000'000;
    // The places of the tables' grids in all chapters: the importer makes each a cell of its own.
    qint64 maximumTableCells = 100'000;
    // The elements of the drawings (SVG pictures) drawn in all chapters, some 30 µs each: twenty
    // illustrations of 2 MiB. Drawings beyond it are left out, the text stays.
    qint64 maximumDrawingElements = 1'000'000;
    qsizetype maximumTextLength = PagedDocument::maximumTextLength;
};

// Unpacks the book into a private temporary folder (removed again on every path), reads its package,
// renders the chapters of the reading order one at a time and removes the book's internal links.
// Synchronous: call it off the GUI thread. Throws DocumentCaptureError (unreadableDocument) for a
// book that cannot be unpacked or read or that is encrypted, CaptureError (emptyText) for one
// without text.
EPUBBook readEPUB(const QString& path, const EPUBLimits& limits = {});
// readEPUB on the global pool: nothing of the load runs on the calling thread.
QCoro::Task<EPUBBook> loadEPUB(QString path);

// Ends `book` (not empty) with a page break before the next chapter: a line feed when missing,
// then a form feed, both with the last character's attributes less link and attachment.
void appendChapterBreak(class AttributedTextBuilder& book);

// Called for every run of a book's link attribute: adds the run's range to `ranges` when its link is
// to go. http, https and mailto links stay; every other one (a book's internal links) goes.
void collectInternalLink(const std::optional<QUrl>& link, TextRange range, QList<TextRange>& ranges);

// An image larger than 468 × 648 points shrinks to fit, keeping its proportions (floored sizes);
// none when it already fits.
std::optional<TextAttributes::Attachment> scaleAttachmentImage(const TextAttributes::Attachment& attachment);

// The name of the temporary folders of book loads.
inline constexpr char epubFolderPrefix[] = "Lectoria-EPUB-";

// Removes the user's book folders in the temporary folder that no running load holds: what a crash
// left behind. readEPUB calls it once per process, before its first load; the application may call
// it at start-up. Folders of loads in progress, in this process or another, stay.
void removeStaleBookFolders();

} // namespace lectoria
