/*
 * Reads the update feed into items and picks the newest by version. parse() skips a single
 * unusable item but refuses the whole feed when the XML is broken, and newestAbove() then ranks
 * what is left with compareVersions(). Signatures are only decoded here, not checked.
 */
#include "platform/update/UpdateFeed.h"

#include "platform/update/UpdateError.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace lectoria {

namespace {

// A version as the signature names it: short, on one line.
bool isPlainVersion(const QString& text)
{
    constexpr qsizetype maximumLength = 64;
    return text.size() <= maximumLength
        && std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

UpdateFeed UpdateFeed::parse(const QByteArray& xml, const QUrl& feedURL)
{
    if (xml.size() > maximumSize)
        throw UpdateError(UpdateError::Code::invalidFeed);
    UpdateFeed feed;
    QXmlStreamReader reader(xml);
    bool sawChannel = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Entities are never expanded: a feed that declares any is refused.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            throw UpdateError(UpdateError::Code::invalidFeed);
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"channel" && reader.namespaceUri().isEmpty())
            sawChannel = true;
        if (reader.name() != u"enclosure" || !reader.namespaceUri().isEmpty())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        Item item;
        item.version = attributes.value(namespaceURI, QStringLiteral("version")).toString().trimmed();
        item.displayVersionString
            = attributes.value(namespaceURI, QStringLiteral("shortVersionString")).toString().trimmed();
        // Filled in before the item is stored, because the signed message contains this value too.
        if (item.displayVersionString.isEmpty())
            item.displayVersionString = item.version;
        const QString url = attributes.value(QStringLiteral("url")).toString().trimmed();
        // Relative addresses work: "files/a.zip" in a feed at /updates/feed.xml becomes
        // /updates/files/a.zip.
        item.url = feedURL.resolved(QUrl(url, QUrl::StrictMode));
        bool lengthOK = false;
        const qint64 length = attributes.value(QStringLiteral("length")).toLongLong(&lengthOK);
        // A zero, negative or unreadable length counts as not given, which leaves only the general
        // download limit.
        if (lengthOK && length > 0)
            item.length = length;
        item.signature = QByteArray::fromBase64(
            attributes.value(namespaceURI, QStringLiteral("edSignature")).toString().trimmed().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        // The raw `url` text is tested as well, since an empty one would resolve to the feed's own
        // address. A signature that is not valid base64 has become empty and drops the item here.
        if (item.version.isEmpty() || url.isEmpty() || !item.url.isValid() || item.signature.isEmpty()
            || !isPlainVersion(item.version) || !isPlainVersion(item.displayVersionString))
            continue;
        feed.items.append(std::move(item));
    }
    // An XML error at the very end still discards the items already read, so a truncated feed
    // offers nothing.
    if (reader.hasError() || !sawChannel)
        throw UpdateError(UpdateError::Code::invalidFeed);
    return feed;
}

std::optional<UpdateFeed::Item> UpdateFeed::newestAbove(const QString& currentVersion) const
{
    std::optional<Item> newest;
    for (const Item& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0)
            continue;
        // Strictly greater, so of two items with equal versions the first in the feed wins.
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = item;
    }
    return newest;
}

int UpdateFeed::compareVersions(const QString& left, const QString& right)
{
    const QStringList leftParts = left.split(u'.');
    const QStringList rightParts = right.split(u'.');
    const qsizetype count = std::max(leftParts.size(), rightParts.size());
    for (qsizetype index = 0; index < count; ++index) {
        // For "1.2" against "1.2.1" the third round compares 0 with 1 and gives -1. A part too
        // large for 64 bits also reads as 0.
        const qulonglong a = index < leftParts.size() ? leftParts[index].toULongLong() : 0;
        const qulonglong b = index < rightParts.size() ? rightParts[index].toULongLong() : 0;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace lectoria
