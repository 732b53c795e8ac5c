#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "documents/DocumentArchive.h"
#include "documents/ZipArchive.h"

#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

// An Office Open XML package held in memory: its main document part, the relationships of that
// part and the styles, numbering, theme and font-table parts. Every entry read from it counts
// against one budget, so no package can make the reader hold more than the guard allows.
class WordPackage {
public:
    struct Relationship {
        QString type;
        QString target;
        bool isExternal = false;
        bool operator==(const Relationship&) const = default;
    };

    std::shared_ptr<const ZipArchive> archive;
    std::shared_ptr<DocumentArchive::Budget> budget;
    QString documentPath;
    QByteArray document;
    std::optional<QByteArray> styles;
    std::optional<QByteArray> numbering;
    std::optional<QByteArray> theme;
    std::optional<QByteArray> fontTable;

    // The package, or none when the bytes are no archive or name no readable main document.
    // Throws DocumentArchive::Refusal (tooLarge) when the parts exceed the budget.
    static std::optional<WordPackage> open(const QByteArray& data);
    // One regular entry's bytes under the budget, or none when it is missing, not a regular file or
    // damaged. Throws DocumentArchive::Refusal (tooLarge).
    std::optional<QByteArray> readEntry(const QString& path) const;

    // The relationships of a relationships part in document order, or none for markup that
    // declares entities or is not XML.
    static std::optional<std::vector<Relationship>> parseRelationships(QByteArrayView data);
    // The package path of the first non-external relationship whose type ends in "/" + typeName.
    static std::optional<QString> resolveTarget(
        QStringView typeName, const QString& sourcePath, const std::vector<Relationship>& relationships);
    static QString relationshipsPath(const QString& partPath);
    // A relationship's target as a package path, relative to its source part's folder or, beginning
    // with "/", to the package's root.
    static QString resolvedPath(const QString& target, const QString& sourcePath);

    // Every part the package reaches through its relationships, from the package's own on, whatever
    // the parts are named: the parts a reader may parse. In the order found, each once.
    static std::vector<QString> reachedParts(const ZipArchive& archive);
};

} // namespace lectoria
