#pragma once

#include "library/LibraryItem.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QUuid>

#include <optional>

namespace lectoria {

// The content of index.json: every reading, and the one that was open last.
struct LibraryIndex {
    qint64 version = 1;
    // Need not name an existing item.
    std::optional<QUuid> lastOpenedItemID;
    QList<LibraryItem> items;
    // Entries of "items" that failed to decode when the file was read; never written.
    qint64 unreadableItemCount = 0;

    bool operator==(const LibraryIndex&) const = default;

    // Compact JSON. `keptEntries` are written verbatim after the items: entries this version could
    // not read, kept so that a newer version's readings survive the save.
    QByteArray toJson(const QJsonArray& keptEntries = {}) const;

    // Tolerant reading: a missing or bad "version" gives 1, a missing or bad "lastOpenedItemID"
    // gives none, and an entry of "items" that fails to decode is dropped and counted (and, with
    // `undecodable`, handed back as it stood). Throws DecodingError when the text is not a JSON
    // object or "items" is missing or not an array.
    static LibraryIndex fromJson(const QByteArray& data, QJsonArray* undecodable = nullptr);
};

} // namespace lectoria
