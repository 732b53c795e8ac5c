/*
 * Holds a libxml2 node tree until it is inserted somewhere or freed, and builds new elements and
 * text nodes from Qt strings. Ownership passes by move or release, each of which leaves the source
 * empty so that the tree is not freed twice.
 */
#include "documents/xml/DetachedXmlNode.h"

#include "documents/xml/XmlSupport.h"

#include <utility>

namespace lectoria {

using namespace xmlsupport;

DetachedXmlNode::DetachedXmlNode(xmlNode* node, std::shared_ptr<xmlDoc> document)
    : m_node(node)
    , m_document(std::move(document))
{
}

DetachedXmlNode::DetachedXmlNode(DetachedXmlNode&& other) noexcept
    : m_node(std::exchange(other.m_node, nullptr))
    , m_document(std::move(other.m_document))
{
}

DetachedXmlNode& DetachedXmlNode::operator=(DetachedXmlNode&& other) noexcept
{
    // Self-assignment must do nothing, as the steps below would free the very tree they then keep.
    if (this != &other) {
        if (m_node)
            xmlFreeNode(m_node);
        m_node = std::exchange(other.m_node, nullptr);
        m_document = std::move(other.m_document);
    }
    return *this;
}

DetachedXmlNode::~DetachedXmlNode()
{
    // The tree must go before the document it may still point into.
    if (m_node)
        xmlFreeNode(m_node);
}

xmlNode* DetachedXmlNode::release()
{
    m_document.reset();
    return std::exchange(m_node, nullptr);
}

DetachedXmlNode DetachedXmlNode::element(const QString& qualifiedName, const QString& namespaceURI)
{
    // "w:tbl" has its colon at 1, giving local name "tbl" and prefix "w". Without a colon the
    // whole name is local and the namespace becomes the default one. With no namespace the prefix
    // is dropped.
    const qsizetype colon = qualifiedName.indexOf(QLatin1Char(':'));
    const QByteArray local = toUtf8(colon < 0 ? qualifiedName : qualifiedName.mid(colon + 1));
    xmlNode* node = xmlNewNode(nullptr, chars(local));
    if (!namespaceURI.isEmpty()) {
        const QByteArray href = toUtf8(namespaceURI);
        const QByteArray prefix = colon < 0 ? QByteArray() : toUtf8(qualifiedName.left(colon));
        xmlNs* ns = xmlNewNs(node, chars(href), prefix.isEmpty() ? nullptr : chars(prefix));
        xmlSetNs(node, ns);
    }
    return DetachedXmlNode(node, nullptr);
}

DetachedXmlNode DetachedXmlNode::text(const QString& text)
{
    // The length passed on is in UTF-8 bytes, not in characters.
    const QByteArray bytes = toUtf8(text);
    return DetachedXmlNode(xmlNewTextLen(chars(bytes), int(bytes.size())), nullptr);
}

} // namespace lectoria
