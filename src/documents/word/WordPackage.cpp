/*
 * Finds the parts of an Office Open XML package by following relationships instead of relying on
 * fixed part names. Opening goes from the package's own relationships to the main document, and
 * from that document's relationships to the parts that style it. A second, separate walk follows
 * internal relationships of whatever type, breadth first, and lists the targets for a caller to
 * inspect. Both turn a source part into the path of its relationships part, parse that part, and
 * resolve each target against the source's folder.
 */
#include "documents/word/WordPackage.h"

#include "documents/xml/XMLDocument.h"
#include "documents/xml/XMLError.h"

#include <QSet>
#include <QStringList>

#include <deque>

namespace lectoria {

std::optional<WordPackage> WordPackage::open(const QByteArray& data)
{
    WordPackage package;
    try {
        package.archive = std::make_shared<const ZipArchive>(ZipArchive::fromData(data));
    } catch (const AppError&) {
        return std::nullopt;
    }
    package.budget = std::make_shared<DocumentArchive::Budget>(DocumentArchive::Budget::standard());
    // From here on a Refusal leaves this method as an exception, while a missing or damaged entry
    // gives none.
    const std::optional<QByteArray> rootRelationships = package.readEntry(QStringLiteral("_rels/.rels"));
    if (!rootRelationships)
        return std::nullopt;
    const auto relationships = parseRelationships(*rootRelationships);
    if (!relationships)
        return std::nullopt;
    const std::optional<QString> documentPath = resolveTarget(u"officeDocument", QString(), *relationships);
    if (!documentPath)
        return std::nullopt;
    const std::optional<QByteArray> document = package.readEntry(*documentPath);
    if (!document)
        return std::nullopt;
    package.documentPath = *documentPath;
    package.document = *document;
    const std::optional<QByteArray> partRelationships = package.readEntry(relationshipsPath(*documentPath));
    const auto documentRelationships = partRelationships ? parseRelationships(*partRelationships) : std::nullopt;
    // A main document without readable relationships still opens; its four optional parts just
    // stay empty.
    if (!documentRelationships)
        return package;
    const auto part = [&](QStringView name) -> std::optional<QByteArray> {
        const std::optional<QString> path = resolveTarget(name, *documentPath, *documentRelationships);
        return path ? package.readEntry(*path) : std::nullopt;
    };
    package.styles = part(u"styles");
    package.numbering = part(u"numbering");
    package.theme = part(u"theme");
    package.fontTable = part(u"fontTable");
    return package;
}

std::optional<QByteArray> WordPackage::readEntry(const QString& path) const
{
    const std::optional<ZipArchive::Entry> entry = archive->entry(path);
    if (!entry || entry->type != ZipArchive::EntryType::file)
        return std::nullopt;
    try {
        // The budget sits behind a shared pointer, so this const method can still charge it, and
        // copies of the package draw on the same one.
        return DocumentArchive::readEntry(*entry, *archive, *budget);
    } catch (const DocumentArchive::Refusal&) {
        // Must come before the AppError handler, or a part over the budget would pass for a
        // missing one.
        throw;
    } catch (const AppError&) {
        return std::nullopt; // damaged data or a checksum mismatch reads as missing
    }
}

std::optional<std::vector<WordPackage::Relationship>> WordPackage::parseRelationships(QByteArrayView data)
{
    std::optional<XMLDocument> document;
    try {
        document = XMLDocument::parse(data);
    } catch (const XMLError&) {
        return std::nullopt;
    }
    const XMLNode root = document->root();
    if (!root)
        return std::nullopt;
    std::vector<Relationship> relationships;
    for (const XMLNode& element : root.childElements()) {
        if (element.localName() != QLatin1String("Relationship"))
            continue;
        const std::optional<QString> type = element.attribute(u"Type");
        const std::optional<QString> target = element.attribute(u"Target");
        if (!type || !target)
            continue;
        // Without a TargetMode the comparison is false, so the relationship counts as internal.
        relationships.push_back({ *type, *target, element.attribute(u"TargetMode") == QLatin1String("External") });
    }
    return relationships;
}

std::optional<QString> WordPackage::resolveTarget(
    QStringView typeName, const QString& sourcePath, const std::vector<Relationship>& relationships)
{
    for (const Relationship& relationship : relationships) {
        if (relationship.isExternal)
            continue;
        // Only the text after the last slash is compared, so types under different namespace roots
        // match alike; a type without a slash is compared whole.
        if (QStringView(relationship.type).mid(relationship.type.lastIndexOf(QLatin1Char('/')) + 1) != typeName)
            continue;
        // The first match decides, even when the archive has no entry at that path.
        return resolvedPath(relationship.target, sourcePath);
    }
    return std::nullopt;
}

QString WordPackage::resolvedPath(const QString& target, const QString& sourcePath)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const qsizetype slash = sourcePath.lastIndexOf(QLatin1Char('/'));
    QStringList components = slash < 0 ? QStringList() : sourcePath.left(slash).split(QLatin1Char('/'));
    // For a source such as "/document.xml" the folder is empty and splits into one empty
    // component, which would put a slash before the joined path.
    if (components.size() == 1 && components.front().isEmpty())
        components.clear();
    // From "word/document.xml", the target "../media/a.png" drops "word" and gives "media/a.png".
    // A ".." at the root is ignored, so the path can't climb out of the package.
    for (const QString& component : target.split(QLatin1Char('/'))) {
        if (component == QLatin1String("..")) {
            if (!components.isEmpty())
                components.removeLast();
        } else if (!component.isEmpty() && component != QLatin1String(".")) {
            components.append(component);
        }
    }
    return components.join(QLatin1Char('/'));
}

std::vector<QString> WordPackage::reachedParts(const ZipArchive& archive)
{
    std::vector<QString> reached;
    // The empty path stands for the package itself, the starting point of the walk.
    QSet<QString> seen { QString() };
    std::deque<QString> sources { QString() };
    // The relationships parts were bounded by the scan; reading them again is bounded once more.
    DocumentArchive::Budget budget = DocumentArchive::Budget::standard();
    while (!sources.empty()) {
        const QString source = std::move(sources.front());
        sources.pop_front();
        const std::optional<ZipArchive::Entry> entry = archive.entry(relationshipsPath(source));
        // A part with no relationships of its own ends its branch but stays in the result.
        if (!entry || entry->type != ZipArchive::EntryType::file)
            continue;
        std::optional<std::vector<Relationship>> relationships;
        try {
            relationships = parseRelationships(DocumentArchive::readEntry(*entry, archive, budget));
        } catch (const DocumentArchive::Refusal&) {
            throw;
        } catch (const AppError&) {
            continue;
        }
        for (const Relationship& relationship : relationships.value_or(std::vector<Relationship>())) {
            if (relationship.isExternal)
                continue;
            QString part = resolvedPath(relationship.target, source);
            // Relationships may form cycles; queueing each path once makes the walk end.
            if (part.isEmpty() || seen.contains(part))
                continue;
            seen.insert(part);
            // Listed without checking that the archive holds it, so callers must look the entry
            // up.
            reached.push_back(part);
            sources.push_back(std::move(part));
        }
    }
    return reached;
}

QString WordPackage::relationshipsPath(const QString& partPath)
{
    const qsizetype slash = partPath.lastIndexOf(QLatin1Char('/'));
    const QString name = partPath.mid(slash + 1);
    // "word/document.xml" gives "word/_rels/document.xml.rels", and the empty path gives
    // "_rels/.rels", the package's own relationships.
    return slash <= 0 ? QStringLiteral("_rels/") + name + QStringLiteral(".rels")
                      : partPath.left(slash) + QStringLiteral("/_rels/") + name + QStringLiteral(".rels");
}

} // namespace lectoria
