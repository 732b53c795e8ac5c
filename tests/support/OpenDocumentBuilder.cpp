/*
 * Assembles OpenDocument text packages in memory: XML is put together as strings, encoded as UTF-8
 * and written with its manifest into a zip whose bytes are returned. Each builder adds the
 * mimetype entry first, then the content, then the manifest, and finishes the archive. Plain
 * paragraphs are escaped on the way in, while markup handed over by a caller goes in as it is. The
 * manifest has to name the parts that the zip holds, so a new part means a change in both places.
 */
#include "OpenDocumentBuilder.h"

#include "RawZipWriter.h"

#include <QStringList>

namespace lectoria::test {

namespace {

// Attributes for the root element, starting with a space so that they can follow the element name
// directly. The tag is left open: whoever appends this string adds further attributes or the
// closing bracket.
const QString namespaces = QStringLiteral(R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                                          R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
                                          R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
                                          R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
                                          R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
                                          R"( xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2")");

// Escaping keeps a paragraph such as "a<b" as text (a&lt;b) instead of breaking the XML.
QString paragraphsMarkup(const QStringList& paragraphs)
{
    QString body;
    for (const QString& paragraph : paragraphs)
        body += QStringLiteral("<text:p>") + paragraph.toHtmlEscaped() + QStringLiteral("</text:p>");
    return body;
}

// The root and content.xml are listed for each package; `entries` is inserted unescaped, so it
// must be complete file-entry elements, or empty when there is no further part.
QByteArray manifest(const QByteArray& entries)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")"
           R"( manifest:version="1.2"><manifest:file-entry manifest:full-path="/")"
           R"( manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
           R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
        + entries + "</manifest:manifest>";
}

} // namespace

QByteArray openDocumentWithRepeatedCells(const QStringList& paragraphs, qint64 repeatedCells, bool embedded)
{
    const qint64 columns = 1'000;
    // The size lies in the repeat counts, so the XML stays small however many cells it stands for.
    // With repeatedCells 1'000'000 the second row repeats 1'000 times across 1'000 columns; 5'500
    // is rounded down to 5 rows, and anything below 1'000 still gives one row. The first row adds
    // its written cell and 999 empty ones on top. The first arg() fills both places marked %1.
    const QString table
        = QStringLiteral("<table:table table:name=\"Sheet1\"><table:table-column table:number-columns-repeated=\"%1\"/>"
                         "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>1</text:p>"
                         "</table:table-cell><table:table-cell table:number-columns-repeated=\"%2\"/></table:table-row>"
                         "<table:table-row table:number-rows-repeated=\"%3\"><table:table-cell "
                         "table:number-columns-repeated=\"%1\"/></table:table-row></table:table>")
              .arg(columns)
              .arg(columns - 1)
              .arg(std::max<qint64>(1, repeatedCells / columns));
    const QString head = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)")
        + namespaces + QStringLiteral("><office:body>");
    const QString tail = QStringLiteral("</office:body></office:document-content>");
    RawZipWriter zip;
    // OpenDocument packages carry mimetype as their first entry, so that the type can be
    // recognized from the start of the archive.
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    if (!embedded) {
        zip.addFile("content.xml",
            (head + QStringLiteral("<office:text>") + paragraphsMarkup(paragraphs) + table
                + QStringLiteral("</office:text>") + tail)
                .toUtf8());
        zip.addFile("META-INF/manifest.xml", manifest({}));
        return zip.finish();
    }
    // The link is resolved against the package, so "Object 1" must match the folder name used for
    // the zip entry and in the manifest below.
    const QString frame = QStringLiteral(
        "<text:p><draw:frame draw:name=\"Object1\" text:anchor-type=\"paragraph\" svg:width=\"6cm\" svg:height=\"3cm\">"
        "<draw:object xlink:href=\"./Object 1\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>"
        "</draw:frame></text:p>");
    zip.addFile("content.xml",
        (head + QStringLiteral("<office:text>") + paragraphsMarkup(paragraphs) + frame
            + QStringLiteral("</office:text>") + tail)
            .toUtf8());
    // An embedded object is a document of its own, hence the same head and tail again, but around
    // a spreadsheet body instead of a text one.
    zip.addFile("Object 1/content.xml",
        (head + QStringLiteral("<office:spreadsheet>") + table + QStringLiteral("</office:spreadsheet>") + tail)
            .toUtf8());
    // The folder entry carries the spreadsheet media type, which tells a reader what kind of
    // object the folder holds.
    zip.addFile("META-INF/manifest.xml",
        manifest(R"(<manifest:file-entry manifest:full-path="Object 1/")"
                 R"( manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
                 R"(<manifest:file-entry manifest:full-path="Object 1/content.xml" manifest:media-type="text/xml"/>)"));
    return zip.finish();
}

// Both arguments are inserted without escaping, so they must be well-formed XML and may use only
// the prefixes declared here: those of `namespaces` plus style and fo, which automatic styles
// need. An undeclared prefix would make content.xml unreadable to a namespace-aware parser.
QByteArray openDocumentWithMarkup(const QString& automaticStyles, const QString& body)
{
    const QString content = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)")
        + namespaces
        + QStringLiteral(R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
                         R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0">)"
                         "<office:automatic-styles>")
        + automaticStyles + QStringLiteral("</office:automatic-styles><office:body><office:text>") + body
        + QStringLiteral("</office:text></office:body></office:document-content>");
    RawZipWriter zip;
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    zip.addFile("content.xml", content.toUtf8());
    zip.addFile("META-INF/manifest.xml", manifest({}));
    return zip.finish();
}

// Declares only the office and text prefixes, which is enough for escaped plain paragraphs. An
// empty list gives a valid document with an empty body.
QByteArray openDocumentText(const QStringList& paragraphs)
{
    QString body;
    for (const QString& paragraph : paragraphs)
        body += QStringLiteral("<text:p>") + paragraph.toHtmlEscaped() + QStringLiteral("</text:p>");
    const QString content = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                           R"(<office:document-content)"
                                           R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                                           R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
                                           R"( office:version="1.2"><office:body><office:text>)")
        + body + QStringLiteral("</office:text></office:body></office:document-content>");
    RawZipWriter zip;
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    zip.addFile("content.xml", content.toUtf8());
    // The same text that manifest({}) produces, since content.xml is the only part to list besides
    // the root.
    zip.addFile("META-INF/manifest.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")"
        R"( manifest:version="1.2"><manifest:file-entry manifest:full-path="/")"
        R"( manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
        R"(</manifest:manifest>)");
    return zip.finish();
}

} // namespace lectoria::test
