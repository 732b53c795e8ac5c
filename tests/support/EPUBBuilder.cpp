/*
 * Collects the pieces of an EPUB book and turns them into ZIP bytes when build() is called. The
 * add methods only append to lists: manifest items, spine entries, plain files and repeated
 * chapters are kept apart, so a test can list a file that does not exist or add one that is not
 * listed. Paths under the package folder are worked out at the moment of adding, so
 * setPackagePath() has to come before the chapters and package files it should affect. build() is
 * const and can be repeated, and write() stores its result on disk.
 */
#include "EPUBBuilder.h"

#include <QFile>
#include <QFileInfo>

namespace lectoria::test {

EPUBBuilder::EPUBBuilder() = default;

QString EPUBBuilder::packageFolder() const
{
    // QFileInfo gives "." for a path without a folder, which would otherwise end up in entry
    // names. "OEBPS/content.opf" gives "OEBPS/" and "content.opf" gives an empty string.
    const QString folder = QFileInfo(m_packagePath).path();
    return folder == u"." ? QString() : folder + u'/';
}

QByteArray EPUBBuilder::xhtml(const QString& body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title></head>\n<body>")
        + body + QStringLiteral("</body></html>\n"))
        .toUtf8();
}

void EPUBBuilder::addChapter(const QString& id, const QString& href, const QString& body)
{
    // The manifest keeps href as given, relative to the package document, while the archive entry
    // needs the folder in front. The shared id ties the spine entry to the item.
    m_items.append({ id, href });
    m_spine.append({ id, std::nullopt });
    m_files.append({ packageFolder() + href, xhtml(body) });
}

void EPUBBuilder::addRepeatedChapter(
    const QString& id, const QString& href, const QByteArray& unit, qint64 count, std::optional<quint32> declaredSize)
{
    m_items.append({ id, href });
    m_spine.append({ id, std::nullopt });
    // Only the unit and its count are stored; the chapter is put together in build(), so a huge
    // count costs no memory here.
    m_repeated.append({ packageFolder() + href, unit, count, declaredSize });
}

void EPUBBuilder::addPackageFile(const QString& href, const QByteArray& data)
{
    m_files.append({ packageFolder() + href, data });
}

void EPUBBuilder::addRawFile(const QString& pathInBook, const QByteArray& data)
{
    m_files.append({ pathInBook, data });
}

QByteArray EPUBBuilder::build() const
{
    RawZipWriter zip;
    // EPUB requires this entry to be the first in the archive.
    zip.addFile("mimetype", "application/epub+zip");
    zip.addFile("META-INF/container.xml",
        QStringLiteral("<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                       "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                       "<rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
                       "</rootfiles></container>\n")
            .arg(m_packagePath)
            .toUtf8());
    // An empty list still writes the file, with no entries in it; only an unset value leaves it
    // out.
    if (m_encryption) {
        QString encryption = QStringLiteral("<?xml version=\"1.0\"?>\n<encryption "
                                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                                            "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">");
        for (const QString& algorithm : *m_encryption)
            encryption += QStringLiteral("<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"%1\"/>"
                                         "</enc:EncryptedData>")
                              .arg(algorithm);
        encryption += QStringLiteral("</encryption>\n");
        zip.addFile("META-INF/encryption.xml", encryption.toUtf8());
    }
    QByteArray package;
    // A document set by the test is written as it stands, so title, manifest items and spine have
    // no effect on it. The chapter files are still added below.
    if (m_packageDocument) {
        package = *m_packageDocument;
    } else {
        QString opf = QStringLiteral("<?xml version=\"1.0\"?>\n<opf:package xmlns:opf=\"http://www.idpf.org/2007/opf\" "
                                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" version=\"3.0\">"
                                     "<opf:metadata>");
        if (m_title)
            opf += QStringLiteral("<dc:title>%1</dc:title>").arg(m_title->toHtmlEscaped());
        opf += QStringLiteral("</opf:metadata><opf:manifest>");
        for (const Item& item : m_items) {
            // One arg() call fills all the markers in a single pass, so a percent-encoded href
            // such as "a%20b.xhtml" is not mistaken for another marker.
            opf += QStringLiteral("<opf:item id=\"%1\" href=\"%2\" media-type=\"%3\"%4/>")
                       .arg(item.id, item.href.toHtmlEscaped(), item.mediaType,
                           item.fallback ? QStringLiteral(" fallback=\"%1\"").arg(*item.fallback) : QString());
        }
        opf += QStringLiteral("</opf:manifest><opf:spine>");
        for (const SpineEntry& entry : m_spine)
            opf += QStringLiteral("<opf:itemref idref=\"%1\"%2/>")
                       .arg(
                           entry.idref, entry.linear ? QStringLiteral(" linear=\"%1\"").arg(*entry.linear) : QString());
        opf += QStringLiteral("</opf:spine></opf:package>\n");
        package = opf.toUtf8();
    }
    zip.addFile(m_packagePath.toUtf8(), package);
    for (const auto& [path, data] : m_files)
        zip.addFile(path.toUtf8(), data);
    // The "r" ends the \x01 escape; a word beginning with a hexadecimal digit would be read as
    // part of it.
    static const QByteArray marker = "\x01repeated\x01";
    const QByteArray page = xhtml(QString::fromLatin1(marker));
    // One empty page serves all repeated chapters: the bytes before the marker are the head and
    // those after it the tail.
    const qsizetype at = page.indexOf(marker);
    for (const Repeated& chapter : m_repeated)
        zip.addRepeated(chapter.path.toUtf8(), page.left(at), chapter.unit, chapter.count, page.mid(at + marker.size()),
            chapter.declaredSize);
    return zip.finish();
}

QString EPUBBuilder::write(const QString& folder, const QString& name) const
{
    const QString path = folder + u'/' + name;
    QFile file(path);
    // The folder must exist already, and a file of the same name is overwritten. The path is
    // returned even when opening fails.
    if (file.open(QIODevice::WriteOnly))
        file.write(build());
    return path;
}

} // namespace lectoria::test
