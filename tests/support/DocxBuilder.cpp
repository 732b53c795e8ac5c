/*
 * Assembles the bytes of Word packages from markup fragments held in the builder's public fields.
 * The part methods wrap a fragment in its root element, and the relationship methods name the
 * parts those fields switch on. The package() overloads and packageRepeating() meet in one private
 * template, which writes the surrounding entries in a fixed order and lets a callback add the main
 * document. written() applies the lead and EBCDIC settings on that path, so documentXML() called
 * directly still gives plain UTF-8. Nothing here changes the builder itself: variants such as
 * nestedDocument() work on a copy.
 */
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
    // Matches w: right after "<", "</" or white space, which covers element and attribute names
    // but not a w: that follows a quote or a letter. With prefix "x", <w:p w:id="1"> becomes <x:p
    // x:id="1">. Text content with a space before w: is rewritten too.
    static const QRegularExpression wordPrefix(QStringLiteral("(</?|\\s)w:"));
    QString result = markup;
    return result.replace(wordPrefix, QStringLiteral("\\1") + prefix + QLatin1Char(':'));
}

namespace {

// The prefix is bound to the Word namespace on the root, so inner must already use that same
// prefix. extra lands inside the root's start tag and therefore has to begin with a space.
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
    // The further namespaces are declared on the root so that a body fragment can use r:, wp: or
    // a: without declaring them. Those prefixes stay fixed whatever `prefix` is, since prefixed()
    // rewrites w: alone.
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
    // Theme markup goes in without prefixed(), because its elements belong to the a: namespace
    // declared here.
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
    // Ids follow the order of the calls below, and absent parts use none up. With styles and
    // numbering set they take rId1 and rId2, so the first entry of documentRelationships is rId3;
    // a body that refers to it by r:id has to count the same way.
    int id = 1;
    const auto add = [&](const QString& type, const QString& target, bool external) {
        // The three strings are filled in by one arg() call, so a target such as "a%20b.png" is
        // not searched for place markers again. Type and target are not escaped and must already
        // be valid attribute text.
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

QByteArray DocxBuilder::inEBCDIC(const QByteArray& ascii)
{
    static const uchar table[128] = { 0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C,
        0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E,
        0x1F, 0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61, 0xF0,
        0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C, 0xC1, 0xC2,
        0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3,
        0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D, 0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
        0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
        0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07 };
    QByteArray bytes = ascii;
    // The cast keeps the index in 0 to 127 where char is signed. Bytes from 0x80 up have no table
    // entry and each become one fixed byte, so the length never changes and pieces can be
    // converted separately.
    for (char& c : bytes)
        c = char(uchar(c) < 0x80 ? table[uchar(c)] : 0x6F);
    return bytes;
}

QByteArray DocxBuilder::written(const QByteArray& document, bool first) const
{
    QByteArray bytes = document;
    // The search for "<" starts at 1 to skip the declaration's own bracket, so the declaration and
    // the line break after it both give way to the lead. Later pieces of a split document have no
    // declaration and must not receive the lead.
    if (first && !documentLead.isEmpty() && bytes.startsWith("<?xml"))
        bytes = documentLead + bytes.mid(bytes.indexOf('<', 1));
    if (!documentInEBCDIC)
        return bytes;
    // This has to precede the conversion, since the pattern is ASCII. Only the first piece is
    // searched, which leaves the same words in a later piece alone. When a lead has replaced the
    // declaration there is nothing to rename.
    if (first)
        bytes.replace("encoding=\"UTF-8\"", "encoding=\"IBM037\"");
    return inEBCDIC(bytes);
}

QByteArray DocxBuilder::package() const
{
    return package(written(documentXML(), true));
}

QByteArray DocxBuilder::package(const QByteArray& document) const
{
    // The bytes skip written(), so the lead and EBCDIC settings do not apply to a document passed
    // in by the caller. The lambda selects the private template, while a QByteArray argument
    // selects this overload.
    return package([&](RawZipWriter& zip) { zip.addFile(documentPath.toUtf8(), document); });
}

QByteArray DocxBuilder::packageRepeating(const QString& unit, qint64 count) const
{
    // Control characters keep the marker from matching ordinary markup, and with no w: in it
    // prefixed() passes it through unchanged.
    static const QString marker = QStringLiteral("\u0001repeated\u0001");
    DocxBuilder marked = *this;
    marked.body += marker;
    const QByteArray document = marked.documentXML();
    // The split is made on UTF-8 bytes, before written() can turn the marker into EBCDIC. With
    // body <w:p/>, the head ends in <w:body><w:p/> and the tail begins with </w:body>; the copies
    // of unit go between them.
    const qsizetype at = document.indexOf(marker.toUtf8());
    return package([&](RawZipWriter& zip) {
        zip.addRepeated(documentPath.toUtf8(), written(document.left(at), true),
            written(prefixed(unit).toUtf8(), false), count, written(document.mid(at + marker.toUtf8().size()), false));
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
    // For "word/document.xml" the slash is at 4, giving the folder "word/" and the entry
    // "word/_rels/document.xml.rels". A path without a slash gives an empty folder and
    // "_rels/document.xml.rels". The root relationship uses documentTarget instead, so a test that
    // moves the document normally sets both.
    const qsizetype slash = documentPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : documentPath.left(slash + 1);
    zip.addFile((folder + QStringLiteral("_rels/") + documentPath.mid(slash + 1) + QStringLiteral(".rels")).toUtf8(),
        documentRelationshipsXML());
    // The optional parts sit beside the main document because documentRelationshipsXML() gives
    // their targets relative to it. The file names here and there have to stay the same.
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
    // Each round adds one level around the five that are always present: depth 8 runs for 6, 7 and
    // 8, and three content controls make eight levels.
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
    // Skips past "?>" so that the next "<" is the root's. Without a declaration the search starts
    // at 0.
    const qsizetype declarationEnd = withDtd.startsWith("<?xml") ? withDtd.indexOf("?>") + 2 : 0;
    const qsizetype rootStart = withDtd.indexOf('<', declarationEnd);
    // The root's name is taken to end at the first space, so the start tag needs an attribute, as
    // the xmlns on the parts built here provides.
    const qsizetype nameEnd = withDtd.indexOf(' ', rootStart);
    const QByteArray rootName = withDtd.mid(rootStart + 1, nameEnd - rootStart - 1);
    // A document type has to stand between the declaration and the root, and to carry the root's
    // name, for example <!DOCTYPE w:document ...>. The entity is declared but not used by anything
    // added here.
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
