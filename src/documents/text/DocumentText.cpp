/*
 * Reads RTF and HTML files into plain reading text. Both ways start with a size-limited read,
 * build attributed text (parseRTF or importHTML) and end in readingTextOfRichText, which repairs,
 * splits and cleans the paragraphs. HTML is decoded and its markup counted before Qt's importer
 * gets it, so an oversized page is refused early.
 */
#include "documents/text/DocumentText.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "capturetypes/TextTooLongError.h"
#include "documents/BoundedRegex.h"
#include "documents/MarkupNesting.h"
#include "documents/TextDocumentConversion.h"
#include "documents/TextParagraphs.h"
#include "documents/text/DocumentCaptureError.h"
#include "documents/text/PlainTextDecoding.h"
#include "documents/text/RTFReader.h"
#include "documents/text/ResourceFreeTextDocument.h"
#include "documents/text/SymbolFontRepair.h"
#include "documents/xml/XMLDocument.h"

#include <QStringDecoder>

namespace lectoria {

namespace {

// The bound of a plain-text file, whose encodings take at most four bytes to a unit of text; a larger
// file is refused before it is read.
constexpr qint64 maximumMarkupFileBytes = 4 * TextTooLongError::maximumLength + 4;

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The charset named right after a declaration's "charset=" or "encoding=".
QByteArray declaredCharset(const QString& head, qsizetype from)
{
    // Steps over spaces and an opening quote, then takes the name up to the first other character:
    // "utf-8"> gives utf-8. An empty result means that no name follows.
    qsizetype at = from;
    while (at < head.size() && (head[at] == u' ' || head[at] == u'\t' || head[at] == u'"' || head[at] == u'\''))
        ++at;
    const qsizetype start = at;
    while (at < head.size() && (head[at].isLetterOrNumber() || QStringView(u"-_.:+").contains(head[at]))
        && head[at].unicode() < 0x80)
        ++at;
    return head.mid(start, at - start).toLatin1();
}

} // namespace

void appendCleanParagraph(QStringView paragraph, QStringList& list)
{
    // As an example, " a ", an empty piece and "b" become the one paragraph "a", line feed, "b".
    QStringList pieces;
    for (QStringView piece : paragraph.split(u'\u2028')) {
        qsizetype start = 0;
        qsizetype end = piece.size();
        while (start < end && isSpaceOrTab(piece[start]))
            ++start;
        while (end > start && isSpaceOrTab(piece[end - 1]))
            --end;
        if (end > start)
            pieces.append(piece.sliced(start, end - start).toString());
    }
    if (!pieces.isEmpty())
        list.append(pieces.join(u'\n'));
}

QString readingTextOfRichText(const AttributedText& text)
{
    // The repair needs the attributes, so it runs before the text is reduced to a plain string.
    QString string = repairSymbolFontText(text).string();
    string.replace(u'\u000C', u'\n');
    QStringList paragraphs;
    forEachParagraph(string, [&](const TextParagraph& paragraph) {
        appendCleanParagraph(
            QStringView(string).sliced(paragraph.start, paragraph.contentsEnd - paragraph.start), paragraphs);
    });
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString decodeHTML(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.sliced(3));
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        return decoder.decode(data);
    }
    // Latin-1 gives each byte one character, so this search works before the encoding is known.
    const QString head = QString::fromLatin1(data.first(std::min<qsizetype>(data.size(), 4096)));
    for (const QString& pattern :
        { QStringLiteral(R"(<meta\b[^>]*charset\s*=)"), QStringLiteral(R"(<\?xml\b[^>]*encoding\s*=)") }) {
        const BoundedRegex regex(pattern);
        const auto found = regex.find(head);
        if (!found || !*found)
            continue;
        // The page names its encoding; the importer follows it when it knows it.
        const QByteArray charset = declaredCharset(head, (*found)->end);
        if (!charset.isEmpty()) {
            if (std::optional<QString> text = decodeWithSubstitution(data, charset.constData()))
                return *text;
        }
        // The first declaration found ends the search even when its charset is empty or unknown;
        // the bytes are then tried as UTF-8.
        break;
    }
    if (std::optional<QString> text = decodeUTF8(data))
        return *text;
    return decodeWithSubstitution(data, "windows-1252").value_or(QString::fromLatin1(data));
}

AttributedText importHTML(QByteArrayView data, const HTMLLimits& limits)
{
    // Far more tags than the file may have elements: refused before the markup is decoded.
    if (XMLDocument::elementCountBound(data) > 2 * limits.maximumElements)
        throw DocumentCaptureError::unreadableDocument();
    // With the default limits, a bound above 400,000 has been refused by now. The counts that
    // boundedMarkup fills in decide the rest, and a file exactly at a limit passes.
    qsizetype elements = 0;
    qint64 tableCells = 0;
    qint64 attributes = 0;
    const QString markup = boundedMarkup(decodeHTML(data), &elements, &tableCells, &attributes);
    if (elements > limits.maximumElements || attributes > limits.maximumAttributes
        || tableCells > limits.maximumTableCells)
        throw DocumentCaptureError::unreadableDocument();
    ResourceFreeTextDocument document;
    document.setHtml(markup);
    // The result is built while the local document still exists.
    return attributedTextFromTextDocument(document);
}

QString readRTFText(const QString& path)
{
    // A file above the bound fails in the read, before any parsing.
    const QByteArray bytes = readWholeFile(path, maximumMarkupFileBytes);
    const std::optional<AttributedText> text = parseRTF(bytes);
    if (!text)
        throw FileError(FileError::readCorruptFile, path, QStringLiteral("It isn’t in the correct format."));
    return readingTextOfRichText(*text);
}

QString readHTMLText(const QString& path)
{
    // Uses the default limits; a page beyond them leaves as DocumentCaptureError, whereas RTF that
    // cannot be parsed gives a FileError.
    return readingTextOfRichText(importHTML(readWholeFile(path, maximumMarkupFileBytes)));
}

} // namespace lectoria
