/*
 * Lists the file types that can be opened and turns a loaded document's text into its reading
 * text. markReadingBreaks copies the repaired text into a builder paragraph by paragraph and asks
 * readingParagraphSeparator for a line feed where two non-blank paragraphs meet. That separator
 * takes its attributes from the end of what the builder already holds, so it must be appended
 * before the next paragraph is.
 */
#include "documents/PagedDocument.h"

#include "base/Unicode.h"
#include "documents/AttributedTextBuilder.h"
#include "documents/TextParagraphs.h"
#include "documents/text/SymbolFontRepair.h"

#include <QMimeDatabase>

namespace lectoria {

const QStringList& PagedDocument::pagedExtensions()
{
    static const QStringList extensions { QStringLiteral("docx"), QStringLiteral("doc"), QStringLiteral("odt"),
        QStringLiteral("epub") };
    return extensions;
}

QStringList supportedDocumentTypes()
{
    // The generic "text" type and plain text are one type here: text/plain, the root of all text.
    QStringList types { QStringLiteral("text/plain"), QStringLiteral("application/rtf"), QStringLiteral("text/html"),
        QStringLiteral("application/pdf") };
    const QMimeDatabase database;
    for (const QString& extension :
        QStringList { QStringLiteral("md"), QStringLiteral("markdown") } + PagedDocument::pagedExtensions()) {
        // Only the extension is matched, so no such file needs to exist; an extension the database
        // does not know yields the default type, which is left out.
        const QMimeType type
            = database.mimeTypeForFile(QStringLiteral("document.") + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault() && !types.contains(type.name()))
            types.append(type.name());
    }
    return types;
}

AttributedText readingParagraphSeparator(AttributedTextBuilder& result)
{
    const qsizetype last = result.length() - 1;
    // This copy is taken before the page break is cleared in the builder, so the separator still
    // carries it.
    TextAttributes attributes = result.attributesAt(last);
    attributes.readingParagraphSeparator = true;
    if (attributes.pageBreak)
        result.modifyAttributes({ last, 1 }, [](TextAttributes& a) { a.pageBreak = false; });
    return AttributedText(QStringLiteral("\n"), attributes);
}

AttributedText markReadingBreaks(const AttributedText& text)
{
    const AttributedText repaired = repairSymbolFontText(text);
    const QString& original = repaired.string();
    QString string = original;
    // One character replaces one, so offsets found in `string` also hold in `repaired` and
    // `original`.
    string.replace(u'\u000C', u'\n');

    AttributedTextBuilder result;
    bool previousNonBlank = false;
    forEachParagraph(string, [&](const TextParagraph& paragraph) {
        const bool nonBlank = !unicode::isWhiteSpaceOnly(
            QStringView(string).sliced(paragraph.start, paragraph.contentsEnd - paragraph.start));
        // For A, form feed, B the result is A, two line feeds, B: the first line feed loses its
        // page break to the second, the separator.
        if (nonBlank && previousNonBlank)
            result.append(readingParagraphSeparator(result));
        result.append(repaired, { paragraph.start, paragraph.contentsEnd - paragraph.start });
        for (qsizetype at = paragraph.contentsEnd; at < paragraph.end; ++at) {
            // A terminator can be two characters, such as a carriage return and a former form
            // feed, so each is looked up in the original.
            if (original[at] != u'\u000C') {
                result.append(repaired, { at, 1 });
                continue;
            }
            TextAttributes attributes = repaired.attributesAt(at);
            attributes.pageBreak = true;
            result.append(u"\n", attributes);
        }
        previousNonBlank = nonBlank;
    });
    return std::move(result).build();
}

} // namespace lectoria
