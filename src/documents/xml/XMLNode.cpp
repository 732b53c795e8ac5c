/*
 * Reads and edits a libxml2 tree through handles that own nothing. Type checks come before
 * type-specific fields, because libxml2's document, attribute and element structs share only their
 * leading members. Subtrees leave a tree through detach, copy or replaceWith as a DetachedXMLNode,
 * and enter one through appendChild, insertChild or replaceWith, which use takeForInsertion to
 * take over the raw node. Methods that delete nodes or attributes leave earlier handles to them
 * dangling.
 */
#include "documents/xml/XMLNode.h"

#include "documents/xml/DetachedXMLNode.h"
#include "documents/xml/XMLSupport.h"

#include <QAnyStringView>
#include <QUtf8StringView>

#include <libxml/tree.h>

namespace lectoria {

using namespace xmlsupport;

namespace {

// A null pointer gives an empty view, which lets is() treat a node without a namespace as one
// whose URI is empty.
QUtf8StringView view(const xmlChar* text)
{
    return text ? QUtf8StringView(reinterpret_cast<const char*>(text)) : QUtf8StringView();
}

// Keeps child walks to real markup content: an attribute's children are the pieces of its value,
// and an entity reference's lead to the entity's declaration.
bool hasChildren(const xmlNode* node)
{
    return node
        && (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_DOCUMENT_FRAG_NODE);
}

// Returns the first match or null. A null href accepts only attributes without a namespace, so a
// search for id passes over x:id, whose stored name is also id.
xmlAttr* findAttribute(const xmlNode* node, QStringView localName, const xmlChar* href, bool anyNamespace)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttr* attr = node->properties; attr; attr = attr->next) {
        if (!QAnyStringView::equal(view(attr->name), localName))
            continue;
        if (anyNamespace)
            return attr;
        if (!href ? attr->ns == nullptr : (attr->ns && xmlStrEqual(attr->ns->href, href)))
            return attr;
    }
    return nullptr;
}

QString attributeValue(const xmlAttr* attr)
{
    const xmlNode* child = attr->children;
    // An attribute can be present with no value nodes; attribute() still returns a filled
    // optional, so callers can tell it from a missing one.
    if (!child)
        return QString();
    // A single text node can be read directly; a value split into several nodes, as by entity
    // references, is joined by xmlNodeGetContent into a buffer to be freed here.
    if (child->type == XML_TEXT_NODE && !child->next)
        return toQString(child->content);
    xmlChar* text = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attr));
    QString result = toQString(text);
    xmlFree(text);
    return result;
}

} // namespace

// Moves ownership out of the DetachedXMLNode: the caller must link the returned node or free it. A
// node with no document, such as one from copy(), is used as it is and takes the target's document
// when linked.
xmlNode* XMLNode::takeForInsertion(DetachedXMLNode& node, xmlNode* target)
{
    // A node of another document is replaced by a free-standing copy.
    xmlNode* raw = node.release();
    if (raw && raw->doc && raw->doc != target->doc) {
        xmlNode* copy = xmlDocCopyNode(raw, nullptr, 1);
        xmlFreeNode(raw);
        raw = copy;
    }
    return raw;
}

XMLNode::Kind XMLNode::kind() const
{
    if (!m_node)
        return Kind::other;
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        return Kind::element;
    case XML_ATTRIBUTE_NODE:
        return Kind::attribute;
    case XML_TEXT_NODE:
        return Kind::text;
    case XML_CDATA_SECTION_NODE:
        return Kind::cdata;
    case XML_COMMENT_NODE:
        return Kind::comment;
    case XML_PI_NODE:
        return Kind::processingInstruction;
    case XML_DOCUMENT_NODE:
        return Kind::document;
    // Types without a Kind of their own, such as fragments and entity references, end here.
    default:
        return Kind::other;
    }
}

QString XMLNode::localName() const
{
    // libxml2 gives text and comment nodes an internal name too, so the type test keeps those out;
    // a processing instruction answers with its target.
    if (!m_node
        || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE && m_node->type != XML_PI_NODE))
        return QString();
    return toQString(m_node->name);
}

QString XMLNode::namespaceURI() const
{
    // The type is tested before ns because a document's struct holds other data at that place.
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE) || !m_node->ns)
        return QString();
    return toQString(m_node->ns->href);
}

QString XMLNode::prefix() const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE) || !m_node->ns)
        return QString();
    return toQString(m_node->ns->prefix);
}

QString XMLNode::qualifiedName() const
{
    const QString p = prefix();
    return p.isEmpty() ? localName() : p + QLatin1Char(':') + localName();
}

// Compares the tree's UTF-8 with the UTF-16 arguments without building strings. The prefix plays
// no part, and an empty namespaceURI matches a node with no namespace.
bool XMLNode::is(QStringView localName, QStringView namespaceURI) const
{
    if (!m_node || (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE))
        return false;
    if (!QAnyStringView::equal(view(m_node->name), localName))
        return false;
    const xmlChar* href = m_node->ns ? m_node->ns->href : nullptr;
    return QAnyStringView::equal(view(href), namespaceURI);
}

QString XMLNode::stringValue() const
{
    if (!m_node)
        return QString();
    switch (m_node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return toQString(m_node->content);
    case XML_ATTRIBUTE_NODE:
        return attributeValue(reinterpret_cast<xmlAttr*>(m_node));
    default:
        break;
    }
    xmlChar* text = xmlNodeGetContent(m_node);
    QString result = toQString(text);
    xmlFree(text);
    return result;
}

// The bytes go in unparsed, so an ampersand stays literal and is escaped on output. The old
// children are freed, which ends all handles into them.
void XMLNode::setStringValue(const QString& text) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return;
    removeAllChildren();
    const QByteArray bytes = text.toUtf8();
    xmlAddChild(m_node, xmlNewDocTextLen(m_node->doc, chars(bytes), int(bytes.size())));
}

// The root element reports no parent, though libxml2 links it to the document node, so climbing by
// parent() ends at an element.
XMLNode XMLNode::parent() const
{
    if (!m_node || !m_node->parent || m_node->parent->type == XML_DOCUMENT_NODE)
        return XMLNode();
    return XMLNode(m_node->parent);
}

std::vector<XMLNode> XMLNode::children() const
{
    std::vector<XMLNode> result;
    if (hasChildren(m_node))
        for (xmlNode* child = m_node->children; child; child = child->next)
            result.emplace_back(child);
    return result;
}

std::vector<XMLNode> XMLNode::childElements() const
{
    std::vector<XMLNode> result;
    if (hasChildren(m_node))
        for (xmlNode* child = m_node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                result.emplace_back(child);
    return result;
}

XMLNode XMLNode::firstChildElement(QStringView localName, QStringView namespaceURI) const
{
    if (hasChildren(m_node))
        for (xmlNode* child = m_node->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE && XMLNode(child).is(localName, namespaceURI))
                return XMLNode(child);
    return XMLNode();
}

// Counts all previous siblings, text and comments included. A root element gets a position among
// the document's children even though parent() answers null for it.
int XMLNode::index() const
{
    if (!m_node || !m_node->parent)
        return -1;
    int position = 0;
    for (xmlNode* sibling = m_node->prev; sibling; sibling = sibling->prev)
        ++position;
    return position;
}

// The cast holds because xmlAttr begins with the same members as xmlNode, up to ns; to read
// further, code must cast back, as stringValue() does.
std::vector<XMLNode> XMLNode::attributes() const
{
    std::vector<XMLNode> result;
    if (m_node && m_node->type == XML_ELEMENT_NODE)
        for (xmlAttr* attr = m_node->properties; attr; attr = attr->next)
            result.emplace_back(reinterpret_cast<xmlNode*>(attr));
    return result;
}

std::optional<QString> XMLNode::attribute(QStringView name) const
{
    if (const xmlAttr* attr = findAttribute(m_node, name, nullptr, false))
        return attributeValue(attr);
    return std::nullopt;
}

std::optional<QString> XMLNode::attribute(QStringView localName, QStringView namespaceURI) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return std::nullopt;
    for (xmlAttr* attr = m_node->properties; attr; attr = attr->next) {
        if (XMLNode(reinterpret_cast<xmlNode*>(attr)).is(localName, namespaceURI))
            return attributeValue(attr);
    }
    return std::nullopt;
}

// Tries three sources for the namespace: the asked prefix if already bound to the URI, a new
// declaration of it here, then a declaration of the URI in scope. With an empty URI the local name
// alone is used.
void XMLNode::setAttribute(const QString& qualifiedName, const QString& namespaceURI, const QString& value) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return;
    const auto [prefix, local] = splitQualifiedName(qualifiedName);
    const QByteArray bytes = value.toUtf8();
    if (namespaceURI.isEmpty()) {
        xmlSetNsProp(m_node, nullptr, chars(local), chars(bytes));
        return;
    }
    const QByteArray href = namespaceURI.toUtf8();
    xmlNs* ns = prefix.isEmpty() ? nullptr : xmlSearchNs(m_node->doc, m_node, chars(prefix));
    if (!ns || !xmlStrEqual(ns->href, chars(href))) {
        // xmlNewNs returns null when this element already declares the prefix; the search by URI
        // then follows, so the attribute may get another prefix than the one asked for.
        ns = prefix.isEmpty() ? nullptr : xmlNewNs(m_node, chars(href), chars(prefix));
        if (!ns)
            ns = xmlSearchNsByHref(m_node->doc, m_node, chars(href));
        if (!ns || !ns->prefix)
            return; // an attribute in a namespace needs a prefix that can be declared here
    }
    xmlSetNsProp(m_node, ns, chars(local), chars(bytes));
}

// Goes by the prefix as written, unlike setAttribute: x:id and y:id differ here even when both
// prefixes mean the same URI.
bool XMLNode::removeAttribute(QStringView qualifiedName) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return false;
    for (xmlAttr* attr = m_node->properties; attr; attr = attr->next) {
        if (XMLNode(reinterpret_cast<xmlNode*>(attr)).qualifiedName() == qualifiedName) {
            // This frees attr, so the loop must not go on to read attr->next.
            xmlRemoveProp(attr);
            return true;
        }
    }
    return false;
}

void XMLNode::addAttributeCopy(XMLNode attribute) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE || attribute.kind() != Kind::attribute)
        return;
    // Passing m_node as the target finds or declares the attribute's namespace for this element,
    // so the source may sit in another tree.
    xmlAttr* copy = xmlCopyProp(m_node, reinterpret_cast<xmlAttr*>(attribute.raw()));
    if (!copy)
        return;
    // The copy names its target as parent without being linked; adding it replaces an attribute of
    // the same name and namespace.
    copy->parent = nullptr;
    if (!xmlAddChild(m_node, reinterpret_cast<xmlNode*>(copy)))
        xmlFreeProp(copy);
}

DetachedXMLNode XMLNode::detach() const
{
    if (!m_node || m_node->type == XML_DOCUMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE)
        return DetachedXMLNode();
    xmlUnlinkNode(m_node);
    // The subtree may still point to namespace declarations on the ancestors it has just left.
    // Unlinking keeps doc set, so the document can still be passed to keepAlive.
    makeSelfContained(m_node);
    return DetachedXMLNode(m_node, keepAlive(m_node->doc));
}

XMLNode XMLNode::appendChild(DetachedXMLNode node) const
{
    if (!hasChildren(m_node) || node.isNull())
        return XMLNode();
    xmlNode* raw = takeForInsertion(node, m_node);
    // xmlAddChild may merge a text node into a last text child, free the one passed in and return
    // the survivor, so only added may be used after success. On failure raw still has to be freed
    // here.
    xmlNode* added = xmlAddChild(m_node, raw);
    if (!added) {
        xmlFreeNode(raw);
        return XMLNode();
    }
    dropRedundantDeclarations(added);
    return XMLNode(added);
}

XMLNode XMLNode::insertChild(int index, DetachedXMLNode node) const
{
    if (!hasChildren(m_node) || node.isNull())
        return XMLNode();
    // With three children, index 1 stops at the second and inserts before it; index 3 runs off the
    // end and appends, as a negative index does.
    xmlNode* before = m_node->children;
    for (int i = 0; before && i < index; ++i)
        before = before->next;
    // The node has not been released yet, so it can be handed on whole.
    if (!before || index < 0)
        return appendChild(std::move(node));
    xmlNode* raw = takeForInsertion(node, m_node);
    xmlNode* added = xmlAddPrevSibling(before, raw);
    if (!added) {
        xmlFreeNode(raw);
        return XMLNode();
    }
    dropRedundantDeclarations(added);
    return XMLNode(added);
}

// Works on a root element too, since its parent is the document node. Without a parent nothing is
// replaced and the result is null.
DetachedXMLNode XMLNode::replaceWith(DetachedXMLNode node) const
{
    if (!m_node || !m_node->parent || node.isNull() || m_node->type == XML_ATTRIBUTE_NODE)
        return DetachedXMLNode();
    xmlNode* raw = takeForInsertion(node, m_node->parent);
    xmlNode* old = m_node;
    xmlReplaceNode(old, raw);
    dropRedundantDeclarations(raw);
    makeSelfContained(old);
    return DetachedXMLNode(old, keepAlive(old->doc));
}

void XMLNode::removeAllChildren() const
{
    if (!hasChildren(m_node))
        return;
    xmlNode* child = m_node->children;
    while (child) {
        // Read before the child is freed. Unlinking comes first because xmlFreeNode does not
        // repair the parent's list.
        xmlNode* next = child->next;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
        child = next;
    }
}

// Example: element a has the default namespace u and its child b declares x as u. Rebinding u to p
// declares p on a, points both elements at it and drops the default and x declarations, so they
// are written p:a and p:b.
void XMLNode::rebindNamespace(const QString& namespaceURI, const QString& prefix) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE || namespaceURI.isEmpty() || prefix.isEmpty())
        return;
    const QByteArray href = namespaceURI.toUtf8();
    const QByteArray name = prefix.toUtf8();
    xmlNs* target = nullptr;
    for (xmlNs* ns = m_node->nsDef; ns && !target; ns = ns->next)
        if (xmlStrEqual(ns->prefix, chars(name)))
            target = ns;
    if (target && !xmlStrEqual(target->href, chars(href)))
        return; // the prefix is bound to another URI right here
    if (!target) {
        xmlNs* inScope = xmlSearchNs(m_node->doc, m_node, chars(name));
        // A declaration further up is reused if it binds the prefix to the same URI; otherwise a
        // new one goes on this element.
        target
            = inScope && xmlStrEqual(inScope->href, chars(href)) ? inScope : xmlNewNs(m_node, chars(href), chars(name));
    }
    if (!target)
        return;
    // Freed only after the walk: elements further down may point to a removed declaration, and its
    // href is read when they are visited.
    std::vector<xmlNs*> replaced;
    forEachElement(m_node, [&](xmlNode* element) {
        if (element->ns && element->ns != target && xmlStrEqual(element->ns->href, chars(href)))
            element->ns = target;
        for (xmlAttr* attr = element->properties; attr; attr = attr->next)
            if (attr->ns && attr->ns != target && xmlStrEqual(attr->ns->href, chars(href)))
                attr->ns = target;
        // link is the address of the pointer leading to the current declaration, so removal works
        // at the head of the list too, and the successor is examined without advancing.
        xmlNs** link = &element->nsDef;
        while (xmlNs* ns = *link) {
            if (ns != target && xmlStrEqual(ns->href, chars(href))) {
                *link = ns->next;
                ns->next = nullptr;
                replaced.push_back(ns);
            } else {
                link = &ns->next;
            }
        }
    });
    for (xmlNs* ns : replaced)
        xmlFreeNs(ns);
}

DetachedXMLNode XMLNode::copy() const
{
    if (!m_node || m_node->type == XML_DOCUMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE)
        return DetachedXMLNode();
    // The 1 asks for a recursive copy with attributes and namespaces. The copy has no document, so
    // there is none to keep alive.
    return DetachedXMLNode(xmlDocCopyNode(m_node, nullptr, 1), nullptr);
}

namespace {

// Each piece is written with its length first, so that no value can pass for a delimiter.
void appendPiece(QByteArray& out, const xmlChar* text)
{
    // The length counts bytes; null and the empty string both give 0: with nothing after it.
    const auto length = text ? qsizetype(xmlStrlen(text)) : 0;
    out += QByteArray::number(length);
    out += ':';
    out.append(reinterpret_cast<const char*>(text), length);
}

// Walks depth first, marking each construct: an attribute b with value 1 and no namespace gives
// @0:1:b1:1. URIs are written and prefixes left out; attributes follow their stored order.
void appendStructure(QByteArray& out, const xmlNode* node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
        out += '<';
        appendPiece(out, node->ns ? node->ns->href : nullptr);
        appendPiece(out, node->name);
        for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
            out += '@';
            appendPiece(out, attribute->ns ? attribute->ns->href : nullptr);
            appendPiece(out, attribute->name);
            for (const xmlNode* value = attribute->children; value; value = value->next)
                appendPiece(out, value->content);
        }
        for (const xmlNode* child = node->children; child; child = child->next)
            appendStructure(out, child);
        out += '>';
        break;
    // CDATA and text share one mark, so the same characters give the same bytes in either form.
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        out += 't';
        appendPiece(out, node->content);
        break;
    default:
        // Comments and processing instructions say nothing of the structure.
        break;
    }
}

} // namespace

// A null handle gives an empty key, as does a node of a kind appendStructure skips, such as a
// comment or a document.
QByteArray XMLNode::structureKey() const
{
    QByteArray key;
    if (m_node)
        appendStructure(key, m_node);
    return key;
}

QByteArray XMLNode::toXML() const
{
    if (!m_node)
        return QByteArray();
    xmlBuffer* buffer = xmlBufferCreate();
    // The zeros mean no indentation level and no reformatting. Only declarations held inside the
    // subtree are written; one on an ancestor is not added.
    xmlNodeDump(buffer, m_node->doc, m_node, 0, 0);
    QByteArray result(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return result;
}

} // namespace lectoria
