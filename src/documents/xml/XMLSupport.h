#pragma once

#include <libxml/tree.h>

#include <QString>

#include <memory>

// Private helpers shared by the XML layer's sources.
namespace lectoria::xmlsupport {

inline QString toQString(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// "prefix:local" or "local", each part as UTF-8; the prefix is empty when there is none.
struct QualifiedName {
    QByteArray prefix;
    QByteArray local;
};

inline QualifiedName splitQualifiedName(const QString& name)
{
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return { QByteArray(), name.toUtf8() };
    return { name.left(colon).toUtf8(), name.mid(colon + 1).toUtf8() };
}

inline const xmlChar* chars(const QByteArray& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// Visits every element of a subtree, top first, in document order, without recursion.
template <typename Visit> void forEachElement(xmlNode* top, Visit&& visit)
{
    xmlNode* node = top;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            visit(node);
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        while (node != top && !node->next)
            node = node->parent;
        if (node == top)
            break;
        node = node->next;
    }
}

// The document that owns `document`'s tree, so that detached nodes can keep it alive.
std::shared_ptr<xmlDoc> keepAlive(xmlDoc* document);

// Makes a subtree that was just unlinked refer only to namespace declarations it carries itself
// (or the document's own xml namespace).
void makeSelfContained(xmlNode* node);

// Drops namespace declarations of a just-inserted subtree's top that repeat a binding already in
// scope at its new place, pointing their users at the outer declaration.
void dropRedundantDeclarations(xmlNode* node);

} // namespace lectoria::xmlsupport
