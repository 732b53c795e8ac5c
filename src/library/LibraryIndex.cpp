/*
 * Converts the library index to JSON and back. Each item writes and reads its own object; this
 * code adds the fields around them and, on reading, confines a failure to the entry that caused
 * it. LibraryStorage passes kept entries back to toJson.
 */
#include "library/LibraryIndex.h"

#include "base/AppError.h"
#include "base/Json.h"
#include "base/JsonWriter.h"
#include "base/UUIDText.h"

#include <QJsonObject>

namespace lectoria {

QByteArray LibraryIndex::toJson(const QJsonArray& keptEntries) const
{
    JsonWriter writer;
    writer.beginObject();
    writer.key(u"version");
    writer.integer(version);
    if (lastOpenedItemID) {
        writer.key(u"lastOpenedItemID");
        writer.string(uuidText(*lastOpenedItemID));
    }
    writer.key(u"items");
    writer.beginArray();
    for (const LibraryItem& item : items)
        item.writeJson(writer);
    // These join the same array as the items, so a later load meets them again and counts them as
    // unreadable once more.
    for (const QJsonValue& entry : keptEntries)
        writer.value(entry);
    writer.endArray();
    writer.endObject();
    return writer.take();
}

LibraryIndex LibraryIndex::fromJson(const QByteArray& data, QJsonArray* undecodable)
{
    const QJsonObject object = json::parseObject(data);
    LibraryIndex index;
    try {
        index.version = json::optionalInt64(object, QStringLiteral("version")).value_or(1);
    } catch (const DecodingError&) {
        // A missing version takes the value_or path above; only one that fails to decode lands
        // here.
        index.version = 1;
    }
    const QJsonValue lastOpened = object.value(QStringLiteral("lastOpenedItemID"));
    if (lastOpened.isString())
        index.lastOpenedItemID = uuidFromText(lastOpened.toString());

    // This stands outside the per-entry try: without the array the whole read fails, and
    // LibraryStorage moves the file aside.
    const QJsonArray entries = json::requireArray(object, QStringLiteral("items"));
    index.items.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        try {
            index.items.append(LibraryItem::fromJson(json::toObject(entry, u"item")));
        } catch (const AppError&) {
            ++index.unreadableItemCount;
            if (undecodable)
                undecodable->append(entry);
        }
    }
    return index;
}

} // namespace lectoria
