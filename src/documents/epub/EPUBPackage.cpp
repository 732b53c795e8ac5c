/*
 * Reads an unpacked book's XML from the outside in: the container names the package document,
 * whose manifest and spine give the chapter files, and an encryption file, when present, decides
 * whether the book counts as encrypted. Paths taken from the markup go through resolveBookPath,
 * which holds them to the book's root. A missing package path ends the reading with an exception,
 * while manifest items and spine entries that cannot be used are passed over.
 */
#include "documents/epub/EPUBPackage.h"

#include "base/AtomicFile.h"
#include "documents/DocumentArchive.h"
#include "documents/text/DocumentCaptureError.h"
#include "documents/xml/XMLDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace lectoria {

namespace {

const QString containerPath = QStringLiteral("META-INF/container.xml");
const QString encryptionPath = QStringLiteral("META-INF/encryption.xml");

XMLDocument parsePackagePart(const QString& path)
{
    const QByteArray data = readWholeFile(path);
    // Checked on the raw bytes, so that a part with entity declarations is refused before the
    // parser sees it.
    if (XMLDocument::declaresEntities(data))
        throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::declaresEntities);
    return XMLDocument::parse(data);
}

std::optional<QString> firstStringValue(const XMLDocument& document, const QString& query)
{
    const std::vector<XMLNode> nodes = document.select(query);
    if (nodes.empty())
        return std::nullopt;
    return nodes.front().stringValue();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Percent-decoding that fails, like the platform's, on a malformed escape or bytes that are not UTF-8.
std::optional<QString> removingPercentEncoding(const QString& text)
{
    // fromPercentEncoding reports no malformed escapes, so they are looked for here. In "a%20b"
    // the index jumps from 1 to 3, and the loop's own step takes it on to the "b".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return std::nullopt;
        i += 2;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    // Stateless makes a character cut off at the end an error instead of a wait for more input.
    // decode() converts lazily, so hasError() means something only after the assignment to a
    // QString.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

bool isAcceptedSpineMediaType(const QString& mediaType)
{
    return mediaType == u"application/xhtml+xml" || mediaType == u"text/html";
}

bool isAcceptedEncryptionAlgorithm(const QString& algorithm)
{
    return algorithm == u"http://www.idpf.org/2008/embedding" || algorithm == u"http://ns.adobe.com/pdf/enc#RC";
}

std::optional<QString> resolveBookPath(const QString& value, const QString& baseFolder, const QString& root)
{
    // Cut before decoding, so that an escaped "%23" remains part of the file name.
    const qsizetype hash = value.indexOf(u'#');
    const QString beforeFragment = hash >= 0 ? value.left(hash) : value;
    // A value that does not decode, such as "100%.xhtml", is taken as written.
    const QString path = removingPercentEncoding(beforeFragment).value_or(value);
    // Works on the text alone, without looking at the disk. With root /tmp/b and base /tmp/b/text,
    // "../img/a.png" becomes /tmp/b/img/a.png, while "../../x" becomes /tmp/x and is refused
    // below.
    const QString resolved = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : baseFolder + u'/' + path);
    const QString rootPath = QDir::cleanPath(root);
    // The added slash matters: without it /tmp/book2/x would pass as lying inside /tmp/book. The
    // root itself is refused too.
    if (!resolved.startsWith(rootPath + u'/'))
        return std::nullopt;
    return resolved;
}

std::optional<QString> resolveSpineItem(const QString& id, const EPUBManifest& manifest)
{
    // Each id is followed at most once, which is what ends the loop: with a falling back to b and
    // b to a, the second step finds a already visited and gives none.
    QSet<QString> visited { id };
    QString current = id;
    for (;;) {
        const auto it = manifest.constFind(current);
        if (it == manifest.constEnd())
            return std::nullopt;
        if (isAcceptedSpineMediaType(it->mediaType))
            return it->href;
        if (!it->fallback || visited.contains(*it->fallback))
            return std::nullopt;
        current = *it->fallback;
        visited.insert(current);
    }
}

EPUBPackage readEPUBPackage(const QString& root)
{
    // The queries match by local-name(), so they work whatever namespace prefix the book uses.
    const XMLDocument container = parsePackagePart(root + u'/' + containerPath);
    const std::optional<QString> packageValue
        = firstStringValue(container, QStringLiteral("//*[local-name()='rootfile']/@full-path"));
    if (!packageValue)
        throw DocumentCaptureError::unreadableDocument();
    const std::optional<QString> packagePath = resolveBookPath(*packageValue, root, root);
    if (!packagePath)
        throw DocumentCaptureError::unreadableDocument();

    const XMLDocument package = parsePackagePart(*packagePath);
    // Manifest hrefs are relative to the package document's folder, whereas the container's path
    // above is relative to the root.
    const QString packageFolder = QFileInfo(*packagePath).path();

    EPUBPackage result;
    if (const auto title
        = firstStringValue(package, QStringLiteral("//*[local-name()='metadata']/*[local-name()='title']"))) {
        const QString trimmed = title->trimmed();
        if (!trimmed.isEmpty())
            result.title = trimmed;
    }

    EPUBManifest manifest;
    for (const XMLNode& item : package.select(QStringLiteral("//*[local-name()='manifest']/*[local-name()='item']"))) {
        if (!item.isElement())
            continue;
        const std::optional<QString> id = item.attribute(u"id");
        const std::optional<QString> href = item.attribute(u"href");
        if (!id || !href)
            continue;
        // A later item with the same id replaces the earlier one. A missing media type becomes an
        // empty string, which is not accepted, so such an item can only lead on to its fallback.
        manifest.insert(*id, { *href, item.attribute(u"media-type").value_or(QString()), item.attribute(u"fallback") });
    }

    // A file the spine names again (often once per fragment of it) is read once, at its first place.
    QSet<QString> chapters;
    for (const XMLNode& itemref :
        package.select(QStringLiteral("//*[local-name()='spine']/*[local-name()='itemref']"))) {
        if (!itemref.isElement())
            continue;
        // Only the exact value "no" skips an entry; a missing attribute is an empty optional and
        // compares unequal.
        if (itemref.attribute(u"linear") == std::optional<QString>(QStringLiteral("no")))
            continue;
        const std::optional<QString> idref = itemref.attribute(u"idref");
        if (!idref)
            continue;
        const std::optional<QString> href = resolveSpineItem(*idref, manifest);
        if (!href)
            continue;
        const auto chapter = resolveBookPath(*href, packageFolder, root);
        // The path no longer has its fragment, so "c1.xhtml#a" and "c1.xhtml#b" meet here as one
        // file. The set answers the lookup, the list keeps the reading order.
        if (chapter && !chapters.contains(*chapter)) {
            chapters.insert(*chapter);
            result.spine.append(*chapter);
        }
    }

    const QString encryptionFile = root + u'/' + encryptionPath;
    if (QFileInfo::exists(encryptionFile)) {
        const XMLDocument encryption = parsePackagePart(encryptionFile);
        for (const XMLNode& algorithm : encryption.select(
                 QStringLiteral("//*[local-name()='EncryptedData']/*[local-name()='EncryptionMethod']/@Algorithm"))) {
            // One algorithm outside the accepted ones is enough, as the flag is never cleared
            // again.
            if (!isAcceptedEncryptionAlgorithm(algorithm.stringValue()))
                result.isEncrypted = true;
        }
    }
    return result;
}

} // namespace lectoria
