#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct _xmlNode;

namespace lectoria {

class DetachedXMLNode;

// A non-owning handle (const like a pointer: editing through it changes the tree, not the handle) to one node of a tree
// owned by an XMLDocument or a DetachedXMLNode. The handle is valid while its owner lives and the node has not been
// freed; it is cheap to copy. Element operations on a node of another kind do nothing and answer empty values.
class XMLNode {
public:
    enum class Kind { element, attribute, text, cdata, comment, processingInstruction, document, other };

    XMLNode() = default;
    explicit XMLNode(_xmlNode* node)
        : m_node(node)
    {
    }

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const XMLNode& other) const = default;

    Kind kind() const;
    bool isElement() const { return kind() == Kind::element; }

    // Names as written; an empty namespace URI or prefix when there is none.
    QString localName() const;
    QString namespaceURI() const;
    QString prefix() const;
    QString qualifiedName() const;
    // True for an element (or attribute) with this local name in this namespace, both exact.
    bool is(QStringView localName, QStringView namespaceURI) const;

    // The text of the node and all its descendants (an attribute's value).
    QString stringValue() const;
    // Replaces an element's children by one text node holding `text` literally.
    void setStringValue(const QString& text) const;

    XMLNode parent() const;
    std::vector<XMLNode> children() const;
    std::vector<XMLNode> childElements() const;
    XMLNode firstChildElement(QStringView localName, QStringView namespaceURI) const;
    // The position among the parent's child nodes, or -1 without a parent.
    int index() const;

    // Attribute nodes of an element, in document order.
    std::vector<XMLNode> attributes() const;
    // A plain attribute (no namespace) by name.
    std::optional<QString> attribute(QStringView name) const;
    // An attribute by local name and namespace URI.
    std::optional<QString> attribute(QStringView localName, QStringView namespaceURI) const;
    // Adds the attribute `qualifiedName` (prefix:local, or a plain name with an empty URI), replacing
    // one with the same local name in the same namespace; the prefix is declared where needed.
    void setAttribute(const QString& qualifiedName, const QString& namespaceURI, const QString& value) const;
    // Removes the attribute written with this qualified name; false when there was none.
    bool removeAttribute(QStringView qualifiedName) const;
    // Adds a copy of an attribute node from any tree, replacing one with the same name and namespace.
    void addAttributeCopy(XMLNode attribute) const;

    // Unlinks the node from its tree; its owner keeps the tree's document alive.
    DetachedXMLNode detach() const;
    // Inserts a detached node; a node that belongs to another document is copied in. Namespace
    // declarations that repeat one already in scope are dropped. Returns the inserted node.
    XMLNode appendChild(DetachedXMLNode node) const;
    XMLNode insertChild(int index, DetachedXMLNode node) const;
    // Puts `node` in this node's place and returns this node, now detached.
    DetachedXMLNode replaceWith(DetachedXMLNode node) const;
    void removeAllChildren() const;

    // Writes every element and attribute of this subtree that is in `namespaceURI` with `prefix`,
    // declared on this element; other declarations of that URI inside the subtree are dropped.
    void rebindNamespace(const QString& namespaceURI, const QString& prefix) const;

    // A deep copy that belongs to no document and declares every namespace it uses.
    DetachedXMLNode copy() const;

    // The node serialised as markup, whitespace as it is.
    QByteArray toXML() const;
    // The node's structure in a compact form for comparing and hashing: element and attribute names
    // with their namespaces, attribute values, text and children in order. Two nodes give the same
    // bytes exactly when they are equal in those (prefixes and namespace declarations aside).
    QByteArray structureKey() const;

    _xmlNode* raw() const { return m_node; }

private:
    static _xmlNode* takeForInsertion(DetachedXMLNode& node, _xmlNode* target);

    _xmlNode* m_node = nullptr;
};

} // namespace lectoria
