#pragma once

#include "documents/xml/XmlNode.h"

#include <memory>

struct _xmlDoc;

namespace lectoria {

// Owns a node tree that is in no document tree: a node detached from a document (which it keeps
// alive), a copy, or a new element. It is freed unless it is inserted somewhere first.
class DetachedXmlNode {
public:
    DetachedXmlNode() = default;
    DetachedXmlNode(DetachedXmlNode&& other) noexcept;
    DetachedXmlNode& operator=(DetachedXmlNode&& other) noexcept;
    DetachedXmlNode(const DetachedXmlNode&) = delete;
    DetachedXmlNode& operator=(const DetachedXmlNode&) = delete;
    ~DetachedXmlNode();

    // A new element `qualifiedName` (prefix:local or local) in `namespaceURI` (empty: none).
    static DetachedXmlNode element(const QString& qualifiedName, const QString& namespaceURI);
    // A new text node.
    static DetachedXmlNode text(const QString& text);

    XmlNode node() const { return XmlNode(m_node); }
    bool isNull() const { return m_node == nullptr; }
    DetachedXmlNode copy() const { return node().copy(); }

private:
    friend class XmlNode;
    DetachedXmlNode(_xmlNode* node, std::shared_ptr<_xmlDoc> document);
    // Gives up ownership, for insertion.
    _xmlNode* release();

    _xmlNode* m_node = nullptr;
    std::shared_ptr<_xmlDoc> m_document;
};

} // namespace lectoria
