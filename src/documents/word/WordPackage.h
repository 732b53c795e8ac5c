#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace lectoria {

// An Office Open XML package's relationships and the parts the style pass reads.
class WordPackage {
public:
    struct Relationship {
        QString type;
        QString target;
        bool isExternal = false;
        bool operator==(const Relationship&) const = default;
    };

    // The relationships of a relationships part in document order, or none for markup that
    // declares entities or is not XML.
    static std::optional<std::vector<Relationship>> parseRelationships(QByteArrayView data);
    // The package path of the first non-external relationship whose type ends in "/" + typeName.
    static std::optional<QString> resolveTarget(
        QStringView typeName, const QString& sourcePath, const std::vector<Relationship>& relationships);
    static QString relationshipsPath(const QString& partPath);
};

} // namespace lectoria
