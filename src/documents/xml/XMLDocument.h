#pragma once

#include "documents/xml/XMLNode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <memory>

struct _xmlDoc;

namespace lectoria {

class DetachedXMLNode;

// One parsed XML document. Parsing is always safe for untrusted input: no network, no external
// entities or DTDs, no entity substitution, the parser's default size and depth limits, and
// markup that declares an entity is refused before it is parsed. Whitespace text is kept.
class XMLDocument {
public:
    // Prefix → namespace URI bindings for XPath expressions.
    using Namespaces = QList<QPair<QString, QString>>;

    XMLDocument(XMLDocument&&) noexcept;
    XMLDocument& operator=(XMLDocument&&) noexcept;
    ~XMLDocument();

    // Throws XMLError (declaresEntities, malformed, tooLarge: more than maximumElements elements or
    // maximumAttributes attributes, a tag or a scope beyond its limit, or markup whose work cannot be
    // counted: see XMLMarkupWork).
    static XMLDocument parse(QByteArrayView data);
    // Whether parse would accept the bytes, found without building the tree: memory stays small
    // however large the markup, so only the limits of the parser's time apply (a tag's attributes,
    // the declarations in scope, countable markup).
    static bool isWellFormed(QByteArrayView data);
    // True when the bytes contain "<!ENTITY" in UTF-8, UTF-16LE or UTF-16BE (without a byte-order
    // mark), at any offset, case-sensitively.
    static bool declaresEntities(QByteArrayView data);
    // At least the number of elements in the markup (every "<" that opens neither an end tag, a
    // comment, a declaration nor an instruction counts), found without parsing.
    static qint64 elementCountBound(QByteArrayView data);

    // The most elements parse builds a tree of: some 2,000,000 elements take several hundred
    // megabytes as a tree, and no real document part comes near.
    static constexpr qint64 maximumElements = 2'000'000;
    // Of attributes, namespace declarations included, twice as many.
    static constexpr qint64 maximumAttributes = 4'000'000;
    // The parser compares each attribute of a tag with every one before it and looks each name up
    // through the namespace declarations in scope, so 500,000 attributes on one element took minutes.
    // Real documents have a few dozen of either at most.
    static constexpr qint64 maximumAttributesInATag = 256;
    static constexpr qint64 maximumNamespacesInScope = 256;

    // The root element, or a null node.
    XMLNode root() const;

    // The nodes an XPath expression selects, in document order; `context` defaults to the document.
    // Prefixes used in the expression must be bound in `namespaces`. Throws XMLError (invalidXPath)
    // for an expression that does not compile or does not give a node set.
    std::vector<XMLNode> select(
        const QString& expression, const Namespaces& namespaces = {}, XMLNode context = {}) const;

    // The document as UTF-8 markup, whitespace as it is (no reformatting).
    QByteArray serialize() const;

private:
    explicit XMLDocument(std::shared_ptr<_xmlDoc> document);
    std::shared_ptr<_xmlDoc> m_document;
};

} // namespace lectoria
