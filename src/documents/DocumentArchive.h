#pragma once

#include "base/AppError.h"
#include "documents/ZipArchive.h"

#include <QByteArray>
#include <QStringList>

#include <limits>

// The guard every ZIP package (EPUB, docx) passes before any part is parsed or written: which
// entries may be read, how many entries and bytes one document may bring in, markup that declares
// XML entities, and remote references in an unpacked book's web resources.
namespace lectoria::DocumentArchive {

// Why the guard refused an archive. Callers turn it into the user-facing
// DocumentCaptureError::unreadableDocument; it never reaches the user as such.
class Refusal : public AppError {
public:
    enum class Case { unsafeEntry, tooLarge, declaresEntities, tooDeeplyNested };

    explicit Refusal(Case errorCase);

    Case errorCase() const { return m_case; }
    bool operator==(const Refusal& other) const { return m_case == other.m_case; }

    static QString caseName(Case errorCase);
    static inline const QString domainName = QStringLiteral("LectoriaMac.DocumentArchive.Refusal");

private:
    Case m_case;
};

// Limits and running counts of one pass over one archive.
struct Budget {
    qint64 maxEntries = 0;
    qint64 maxEntryBytes = 0; // never negative
    qint64 maxTotalBytes = 0;
    qint64 entriesSeen = 0;
    qint64 bytesSoFar = 0;
    // Beyond the archive's own limits, what its markup parts and web resources may bring to a reader:
    // the largest one (each is held whole in memory), all of them together (each is searched and
    // rewritten), and for a scan the elements and the attributes (namespace declarations included) of
    // all markup parts. None unless set.
    qint64 maxMarkupEntryBytes = std::numeric_limits<qint64>::max();
    qint64 maxMarkupBytes = std::numeric_limits<qint64>::max();
    qint64 maxElements = std::numeric_limits<qint64>::max();
    qint64 markupBytesSoFar = 0;
    qint64 elementsSoFar = 0;
    qint64 maxAttributes = std::numeric_limits<qint64>::max();
    qint64 attributesSoFar = 0;
    // For a scan, the table cells of all markup parts (Word's and OpenDocument's, repeats counted):
    // a converter and a layout make every one, however few bytes wrote it. None unless set.
    qint64 maxTableCells = std::numeric_limits<qint64>::max();
    qint64 tableCellsSoFar = 0;
    // An OpenDocument text keeps objects embedded in it (a spreadsheet, a chart) in folders of their
    // own, which a converter makes pictures of: only the parts at the package's root become text.
    bool tableCellsOnlyAtRoot = false;

    bool operator==(const Budget&) const = default;

    static constexpr qint64 standardMaxEntries = 20'000;
    static constexpr qint64 standardMaxEntryBytes = 268'435'456;
    static constexpr qint64 standardMaxTotalBytes = 536'870'912;
    // 20,000 entries, 256 MiB per entry, 512 MiB in all.
    static Budget standard() { return { standardMaxEntries, standardMaxEntryBytes, standardMaxTotalBytes, 0, 0 }; }
};

// The entry's path split at "/" with empty pieces dropped; throws unsafeEntry for a symbolic
// link, a leading "/", a backslash or NUL anywhere, or a "." or ".." component.
QStringList validatedComponents(const ZipArchive::Entry& entry);

// Lower-cased path ends with .xml .rels .opf .xhtml .html .htm .ncx or .svg.
bool isMarkupPart(QStringView path);
// Lower-cased path ends with .xhtml .html .htm .xml .css or .svg.
bool isSanitizedWebResource(QStringView path);

// The entry's bytes, counted piece by piece against `budget` while inflating (the declared size is
// not trusted). `budget` is updated only on success. Throws tooLarge when the budget is exceeded,
// else the reader's errors unchanged.
QByteArray readEntry(const ZipArchive::Entry& entry, const ZipArchive& archive, Budget& budget);

// The piece consumer of readEntry: counts the piece, then refuses it when the pass total or the
// entry's size would exceed the budget.
void appendWithinBudget(QByteArrayView piece, QByteArray& entryData, Budget& budget, bool& refusedByBudget);

// Unpacks a whole archive file into `folder` (created when missing), stripping remote references
// from web resources. Stops at the first error; what was written stays for the caller to remove.
// The second form takes a whole budget: markup parts and web resources beyond its markup limits are
// refused as tooLarge, each before it is held whole.
void extractAll(
    const QString& archivePath, const QString& folder, qint64 maxEntries, qint64 maxEntryBytes, qint64 maxTotalBytes);
void extractAll(const QString& archivePath, const QString& folder, Budget budget);

// The table cells a markup part writes, an upper bound read from its bytes: start tags named "tc"
// (Word) or "table-cell" and "covered-table-cell" (OpenDocument), whatever their prefix, each times
// its columns repeated and its row's rows repeated. Saturates far above any limit.
qint64 tableCellCountBound(QByteArrayView markup);

// Checks an archive held in memory without writing anything: every entry's path and the limits,
// and every markup part for "<!ENTITY" in UTF-8, UTF-16LE and UTF-16BE. Bytes that are no archive
// pass. The second form takes other limits than the standard ones, the markup limits included, and
// gives back the budget as the pass left it, for parts the caller scans besides (scanMarkupPart).
void scanPackage(const QByteArray& data);
Budget scanPackage(const QByteArray& data, Budget budget);

// Scans one part as the scan does a markup part, whatever its name: read under the markup limits,
// refused when it declares entities or brings the elements, attributes or table cells beyond the
// budget's, when one of its tags or scopes asks more than the XML parser takes
// (XMLDocument::maximumAttributesInATag, maximumNamespacesInScope), or when its work cannot be
// counted (XMLMarkupWork::countable). Every markup part of a scan passes the same.
void scanMarkupPart(const ZipArchive::Entry& entry, const ZipArchive& archive, Budget& budget);

// Whether an XML parser given the entry reads markup from it: after the byte-order mark, in the form
// its first four bytes give (XMLMarkupWork::startOf), and after white space of that form however long,
// its first character is "<". What begins otherwise ends a parse at its first character. True as well
// when the white space runs past `maximumBytes`, so that the scan refuses the part as too large; false
// for an entry that cannot be read.
bool beginsAsMarkup(const ZipArchive::Entry& entry, const ZipArchive& archive, qint64 maximumBytes);

// Empties remote (http, https and protocol-relative) addresses in src-like attributes, link
// hrefs, style-sheet imports and url() functions, and removes base and refresh meta elements.
// Byte for byte otherwise; the input unchanged when it cannot be processed in time.
QByteArray stripRemoteReferences(const QByteArray& data);

} // namespace lectoria::DocumentArchive
