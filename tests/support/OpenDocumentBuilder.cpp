#include "OpenDocumentBuilder.h"

#include "RawZipWriter.h"

#include <QStringList>

namespace lectoria::test {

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
