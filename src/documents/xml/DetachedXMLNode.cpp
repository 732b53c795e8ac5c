/*
 * Manages the life of libxml2 node trees that stand outside a document, and creates new elements
 * and text nodes. One object owns a tree at a time: moving hands it over, release gives it up for
 * insertion, and the destructor frees what is left.
 */
#include "documents/xml/DetachedXMLNode.h"

#include "documents/xml/XMLSupport.h"

#include <utility>

namespace lectoria {

using namespace xmlsupport;

DetachedXMLNode::DetachedXMLNode(xmlNode* node, std::shared_ptr<xmlDoc> document)
    : m_node(node)
    , m_document(std::move(document))
{
}

DetachedXMLNode::DetachedXMLNode(DetachedXMLNode&& other) noexcept
    : m_node(std::exchange(other.m_node, nullptr))
    , m_document(std::move(other.m_document))
{
}

DetachedXMLNode& DetachedXMLNode::operator=(DetachedXMLNode&& other) noexcept
{
    // Without this test a self-move would free the tree and keep the dangling pointer. The old
    // tree is freed before its document is let go.
    if (this != &other) {
        if (m_node)
            xmlFreeNode(m_node);
        m_node = std::exchange(other.m_node, nullptr);
        m_document = std::move(other.m_document);
    }
    return *this;
}

DetachedXMLNode::~DetachedXMLNode()
{
    // The tree must go before the document it may still point into.
    if (m_node)
        xmlFreeNode(m_node);
}

xmlNode* DetachedXMLNode::release()
{
    // From here on the receiver must insert or free the returned tree.
    m_document.reset();
    return std::exchange(m_node, nullptr);
}

DetachedXMLNode DetachedXMLNode::element(const QString& qualifiedName, const QString& namespaceURI)
{
    const QualifiedName name = splitQualifiedName(qualifiedName);
    xmlNode* node = xmlNewNode(nullptr, chars(name.local));
    if (!namespaceURI.isEmpty()) {
        const QByteArray href = namespaceURI.toUtf8();
        // xmlNewNs only declares the namespace on the node; xmlSetNs puts the element in it. A
        // null prefix makes it the default namespace.
        xmlNs* ns = xmlNewNs(node, chars(href), name.prefix.isEmpty() ? nullptr : chars(name.prefix));
        xmlSetNs(node, ns);
    }
    return DetachedXMLNode(node, nullptr);
}

DetachedXMLNode DetachedXMLNode::text(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return DetachedXMLNode(xmlNewTextLen(chars(bytes), int(bytes.size())), nullptr);
}

} // namespace lectoria
