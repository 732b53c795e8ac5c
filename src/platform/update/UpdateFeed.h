#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace lectoria {

// An appcast: an RSS 2.0 feed whose items each carry an enclosure with the download, its length
// and Ed25519 signature, and its version, in the namespace `namespaceURI`:
//   <enclosure url="…" length="…" lectoria:version="1.2.0" lectoria:shortVersionString="1.2"
//              lectoria:edSignature="<base64>"/>
// A document type declaration is refused before anything is read (no entities, no outside files).
struct UpdateFeed {
    struct Item {
        QString version;
        QString displayVersionString;
        QUrl url;
        // None when the feed gives none.
        std::optional<qint64> length;
        QByteArray signature;

        bool operator==(const Item&) const = default;
    };

    static inline const QString namespaceURI = QStringLiteral("urn:lectoria:update");
    static constexpr qsizetype maximumSize = 1024 * 1024;

    QList<Item> items;

    // Throws UpdateError::invalidFeed; items without a version, URL or signature are skipped, and so
    // are those whose versions hold a control character or more than 64 characters.
    static UpdateFeed parse(const QByteArray& xml, const QUrl& feedURL);
    // The newest item whose version is above `currentVersion`; none when there is none.
    std::optional<Item> newestAbove(const QString& currentVersion) const;
    // Dotted numbers compared number by number, missing ones as 0 ("1.10" > "1.9", "1.2" == "1.2.0");
    // a part that is not a number counts as 0. Negative, zero or positive.
    static int compareVersions(const QString& left, const QString& right);
};

} // namespace lectoria
