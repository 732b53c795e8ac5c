#include "DocxBuilder.h"

#include "RawZipWriter.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace lectoria::test {

QString DocxBuilder::prefixed(const QString& markup) const
{
    if (prefix == QLatin1String("w"))
        return markup;
    static const QRegularExpression wordPrefix(QStringLiteral("(</?|\\s)w:"));
    QString result = markup;
    return result.replace(wordPrefix, QStringLiteral("\\1") + prefix + QLatin1Char(':'));
}

namespace {

QByteArray part(const QString& prefix, const QString& root, const QString& inner, const QString& extra = {})
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<") + prefix
        + QLatin1Char(':') + root + QStringLiteral(" xmlns:") + prefix + QStringLiteral("=\"")
        + DocxBuilder::wordNamespace + QStringLiteral("\"") + extra + QLatin1Char('>') + inner + QStringLiteral("</")
        + prefix + QLatin1Char(':') + root + QLatin1Char('>'))
        .toUtf8();
}

const QString relationshipNamespaces
    = QStringLiteral(" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
                     " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                     " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                     " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
                     " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                     " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
                     " xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\""
                     " xmlns:v=\"urn:schemas-microsoft-com:vml\"");

} // namespace

QByteArray DocxBuilder::documentXML() const
{
    return part(prefix, QStringLiteral("document"),
        QStringLiteral("<") + prefix + QStringLiteral(":body>") + prefixed(body) + QStringLiteral("</") + prefix
            + QStringLiteral(":body>"),
        relationshipNamespaces);
}

QByteArray DocxBuilder::stylesXML() const
{
    return part(prefix, QStringLiteral("styles"), prefixed(styles.value_or(QString())));
}

QByteArray DocxBuilder::numberingXML() const
{
    return part(prefix, QStringLiteral("numbering"), prefixed(numbering.value_or(QString())));
}

QByteArray DocxBuilder::fontTableXML() const
{
    return part(prefix, QStringLiteral("fonts"), prefixed(fontTable.value_or(QString())));
}

QByteArray DocxBuilder::themeXML() const
{
    return (QStringLiteral("<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/"
                           "main\"><a:themeElements>")
        + theme.value_or(QString()) + QStringLiteral("</a:themeElements></a:theme>"))
        .toUtf8();
}

QString DocxBuilder::relationshipType(const QString& name) const
{
    return (strictRelationships
                   ? QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships/")
                   : QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/"))
        + name;
}

QByteArray DocxBuilder::rootRelationshipsXML() const
{
    return (QStringLiteral("<?xml version=\"1.0\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                           "<Relationship Id=\"rId1\" Type=\"")
        + relationshipType(QStringLiteral("officeDocument")) + QStringLiteral("\" Target=\"") + documentTarget
        + QStringLiteral("\"/></Relationships>"))
        .toUtf8();
}

QByteArray DocxBuilder::documentRelationshipsXML() const
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?><Relationships "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    int id = 1;
    const auto add = [&](const QString& type, const QString& target, bool external) {
        xml += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2\" Target=\"%3\"%4/>")
                   .arg(id++)
                   .arg(relationshipType(type), target,
                       external ? QStringLiteral(" TargetMode=\"External\"") : QString());
    };
    if (styles)
        add(QStringLiteral("styles"), QStringLiteral("styles.xml"), false);
    if (numbering)
        add(QStringLiteral("numbering"), QStringLiteral("numbering.xml"), false);
    if (fontTable)
        add(QStringLiteral("fontTable"), QStringLiteral("fontTable.xml"), false);
    if (theme)
        add(QStringLiteral("theme"), QStringLiteral("theme/theme1.xml"), false);
    for (const Relationship& relationship : documentRelationships)
        add(relationship.type, relationship.target, relationship.external);
    return (xml + QStringLiteral("</Relationships>")).toUtf8();
}

QByteArray DocxBuilder::package() const
{
    return package(documentXML());
}

QByteArray DocxBuilder::package(const QByteArray& document) const
{
    return package([&](RawZipWriter& zip) { zip.addFile(documentPath.toUtf8(), document); });
}

QByteArray DocxBuilder::packageRepeating(const QString& unit, qint64 count) const
{
    static const QString marker = QStringLiteral("\u0001repeated\u0001");
    DocxBuilder marked = *this;
    marked.body += marker;
    const QByteArray document = marked.documentXML();
    const qsizetype at = document.indexOf(marker.toUtf8());
    return package([&](RawZipWriter& zip) {
        zip.addRepeated(documentPath.toUtf8(), document.left(at), prefixed(unit).toUtf8(), count,
            document.mid(at + marker.toUtf8().size()));
    });
}

template <typename AddDocument> QByteArray DocxBuilder::package(AddDocument addDocument) const
{
    RawZipWriter zip;
    zip.addFile("[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.addFile("_rels/.rels", rootRelationshipsXML());
    addDocument(zip);
    const qsizetype slash = documentPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : documentPath.left(slash + 1);
    zip.addFile((folder + QStringLiteral("_rels/") + documentPath.mid(slash + 1) + QStringLiteral(".rels")).toUtf8(),
        documentRelationshipsXML());
    if (styles)
        zip.addFile((folder + QStringLiteral("styles.xml")).toUtf8(), stylesXML());
    if (numbering)
        zip.addFile((folder + QStringLiteral("numbering.xml")).toUtf8(), numberingXML());
    if (fontTable)
        zip.addFile((folder + QStringLiteral("fontTable.xml")).toUtf8(), fontTableXML());
    if (theme)
        zip.addFile((folder + QStringLiteral("theme/theme1.xml")).toUtf8(), themeXML());
    for (const auto& [path, bytes] : entries)
        zip.addFile(path.toUtf8(), bytes);
    return zip.finish();
}

QByteArray DocxBuilder::nestedDocument(int depth) const
{
    // document and body are two levels, a paragraph with its run and text three more; the rest are
    // nested content controls around them.
    QString inner = QStringLiteral("<w:p><w:r><w:t>deep</w:t></w:r></w:p>");
    for (int level = 6; level <= depth; ++level)
        inner = QStringLiteral("<w:sdt>") + inner + QStringLiteral("</w:sdt>");
    DocxBuilder copy = *this;
    copy.body = inner;
    if (depth < 6)
        copy.body.clear();
    return copy.documentXML();
}

QByteArray DocxBuilder::withEntityDeclaration(const QByteArray& xml, Encoding encoding)
{
    QByteArray withDtd = xml;
    const qsizetype declarationEnd = withDtd.startsWith("<?xml") ? withDtd.indexOf("?>") + 2 : 0;
    const qsizetype rootStart = withDtd.indexOf('<', declarationEnd);
    const qsizetype nameEnd = withDtd.indexOf(' ', rootStart);
    const QByteArray rootName = withDtd.mid(rootStart + 1, nameEnd - rootStart - 1);
    withDtd.insert(rootStart, "<!DOCTYPE " + rootName + " [<!ENTITY boom \"boom\">]>");
    if (encoding == Encoding::utf8)
        return withDtd;
    // Drop the declaration's encoding so the byte-order mark decides.
    withDtd.replace("encoding=\"UTF-8\"", "");
    const QString text = QString::fromUtf8(withDtd);
    QStringEncoder encoder(encoding == Encoding::utf16le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
        QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

} // namespace lectoria::test
