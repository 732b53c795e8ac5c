#pragma once

#include "documents/xml/XMLNode.h"

#include <memory>

struct _xmlDoc;

namespace lectoria {

// Owns a node tree that is in no document tree: a node detached from a document (which it keeps
// alive), a copy, or a new element. It is freed unless it is inserted somewhere first.
class DetachedXMLNode {
public:
    DetachedXMLNode() = default;
    DetachedXMLNode(DetachedXMLNode&& other) noexcept;
    DetachedXMLNode& operator=(DetachedXMLNode&& other) noexcept;
    DetachedXMLNode(const DetachedXMLNode&) = delete;
    DetachedXMLNode& operator=(const DetachedXMLNode&) = delete;
    ~DetachedXMLNode();

    // A new element `qualifiedName` (prefix:local or local) in `namespaceURI` (empty: none).
    static DetachedXMLNode element(const QString& qualifiedName, const QString& namespaceURI);
    // A new text node.
    static DetachedXMLNode text(const QString& text);

    XMLNode node() const { return XMLNode(m_node); }
    bool isNull() const { return m_node == nullptr; }
    DetachedXMLNode copy() const { return node().copy(); }

private:
    friend class XMLNode;
    DetachedXMLNode(_xmlNode* node, std::shared_ptr<_xmlDoc> document);
    // Gives up ownership, for insertion.
    _xmlNode* release();

    _xmlNode* m_node = nullptr;
    std::shared_ptr<_xmlDoc> m_document;
};

} // namespace lectoria
