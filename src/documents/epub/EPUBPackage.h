#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace lectoria {

// One item of a package manifest.
struct EPUBManifestItem {
    QString href;
    QString mediaType; // empty when the attribute is missing
    std::optional<QString> fallback;

    bool operator==(const EPUBManifestItem&) const = default;
};

using EPUBManifest = QHash<QString, EPUBManifestItem>;

// What the reader needs of an unpacked book's package.
struct EPUBPackage {
    std::optional<QString> title;
    QStringList spine; // distinct chapter files in reading order, clean absolute paths inside the book
    bool isEncrypted = false;

    bool operator==(const EPUBPackage&) const = default;
};

// Media types a spine item may be rendered as.
bool isAcceptedSpineMediaType(const QString& mediaType);
// The two published font-obfuscation algorithms, which do not stop a book from being read.
bool isAcceptedEncryptionAlgorithm(const QString& algorithm);

// Reads the container, package document and encryption declarations of the book unpacked in
// `root`. Throws FileError for unreadable files, DocumentArchive::Refusal (declaresEntities),
// XMLError for malformed markup, DocumentCaptureError (unreadableDocument) for a missing or
// escaping package document.
EPUBPackage readEPUBPackage(const QString& root);

// The href to read for a spine entry, following fallbacks (a cycle gives none).
std::optional<QString> resolveSpineItem(const QString& id, const EPUBManifest& manifest);

// Resolves an attribute value (a path with an optional fragment, percent-encoded) relative to
// `baseFolder`; none when the result does not lie inside `root`.
std::optional<QString> resolveBookPath(const QString& value, const QString& baseFolder, const QString& root);

} // namespace lectoria
