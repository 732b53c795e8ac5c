/*
 * Parses, checks, queries and writes XML through libxml2, and keeps namespace pointers valid when
 * subtrees move. Markup passes byte-level checks before the parser sees it, and a handler then
 * stops the parse at an entity declaration. An accepted tree goes to own, which ties it to a
 * shared pointer and leaves a weak one in the document, where keepAlive can find it from the raw
 * pointer. The namespace helpers work in opposite directions: one adds the declarations a subtree
 * lacks, the other removes those its new surroundings already provide.
 */
#include "documents/xml/XMLDocument.h"

#include "documents/xml/DetachedXMLNode.h"
#include "documents/xml/XMLError.h"
#include "documents/xml/XMLMarkupWork.h"
#include "documents/xml/XMLSupport.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace lectoria {

namespace xmlsupport {

namespace {

// Maps old namespace pointers to new ones by identity, not by prefix or URI. A null result means
// the reference stays as it is.
struct NamespaceMap {
    std::vector<std::pair<xmlNs*, xmlNs*>> entries;
    xmlNs* find(xmlNs* ns) const
    {
        for (const auto& [from, to] : entries)
            if (from == ns)
                return to;
        return nullptr;
    }
};

void remap(xmlNode* top, const NamespaceMap& map)
{
    forEachElement(top, [&](xmlNode* element) {
        if (xmlNs* to = map.find(element->ns))
            element->ns = to;
        // Attributes hold their own namespace pointer, so changing the element's alone would leave
        // theirs on the old declaration.
        for (xmlAttr* attr = element->properties; attr; attr = attr->next)
            if (xmlNs* to = map.find(attr->ns))
                attr->ns = to;
    });
}

// A prefix not bound anywhere in scope of `node`.
QByteArray freePrefix(xmlNode* node)
{
    // Tries ns1, ns2 and so on; with ns1 and ns2 bound on the node or its ancestors, the result is
    // ns3.
    for (int i = 1;; ++i) {
        QByteArray prefix = "ns" + QByteArray::number(i);
        if (!xmlSearchNs(node->doc, node, BAD_CAST prefix.constData()))
            return prefix;
    }
}

bool isXMLPrefix(const xmlNs* ns)
{
    return ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "xml");
}

} // namespace

// Relies on _private holding the weak pointer that own stored there. A document without one gives
// null.
std::shared_ptr<xmlDoc> keepAlive(xmlDoc* document)
{
    if (!document || !document->_private)
        return nullptr;
    return static_cast<std::weak_ptr<xmlDoc>*>(document->_private)->lock();
}

// Nodes point at namespace declarations that may sit on an ancestor of top. Each such outside
// reference is redirected to a declaration on top, so the subtree can leave its ancestors without
// dangling pointers. The declarations inside are gathered first, since only by comparing pointers
// with them can an outside one be told apart.
void makeSelfContained(xmlNode* top)
{
    if (!top || top->type != XML_ELEMENT_NODE)
        return;
    std::vector<xmlNs*> declared;
    forEachElement(top, [&](xmlNode* element) {
        for (xmlNs* ns = element->nsDef; ns; ns = ns->next)
            declared.push_back(ns);
    });
    const auto isInside = [&](xmlNs* ns) { return std::find(declared.begin(), declared.end(), ns) != declared.end(); };
    NamespaceMap map;
    const auto redeclared = [&](xmlNs* ns) -> xmlNs* {
        // The document's oldNs belongs to the document and not to an ancestor element, so
        // references to it may stay.
        if (!ns || isInside(ns) || (top->doc && ns == top->doc->oldNs))
            return nullptr;
        // Reusing the earlier answer keeps top from gaining a new declaration for each node that
        // uses the same namespace.
        if (xmlNs* known = map.find(ns))
            return known;
        xmlNs* replacement = nullptr;
        // The xml prefix is built into XML, so it is looked up instead of being declared like an
        // ordinary one.
        if (isXMLPrefix(ns)) {
            for (xmlNs* own = top->nsDef; own && !replacement; own = own->next)
                if (isXMLPrefix(own))
                    replacement = own;
            if (!replacement)
                replacement = xmlSearchNs(top->doc, top, BAD_CAST "xml");
        } else {
            // Say the outside namespace binds w to A. If top binds w to A too, that declaration is
            // used; if top has no w, w is declared there; if top binds w to B, A gets a free
            // prefix such as ns1, because one element cannot declare w twice.
            xmlNs* same = nullptr;
            for (xmlNs* own = top->nsDef; own; own = own->next)
                if (xmlStrEqual(own->prefix, ns->prefix))
                    same = own;
            if (same && xmlStrEqual(same->href, ns->href))
                replacement = same;
            else if (!same)
                replacement = xmlNewNs(top, ns->href, ns->prefix);
            else
                replacement = xmlNewNs(top, ns->href, BAD_CAST freePrefix(top).constData());
        }
        if (replacement)
            map.entries.emplace_back(ns, replacement);
        return replacement;
    };
    forEachElement(top, [&](xmlNode* element) {
        if (xmlNs* to = redeclared(element->ns))
            element->ns = to;
        for (xmlAttr* attr = element->properties; attr; attr = attr->next)
            if (xmlNs* to = redeclared(attr->ns))
                attr->ns = to;
    });
}

// Only the declarations on the node itself are considered, not those further down. One is dropped
// when the parent's scope binds the same prefix to the same URI; a prefix bound to another URI out
// there stays, as it changes the meaning of names.
void dropRedundantDeclarations(xmlNode* node)
{
    if (!node || node->type != XML_ELEMENT_NODE || !node->nsDef || !node->parent
        || node->parent->type != XML_ELEMENT_NODE)
        return;
    NamespaceMap map;
    // Pointing at the link instead of the entry lets the first declaration be unlinked just like a
    // later one.
    xmlNs** link = &node->nsDef;
    std::vector<xmlNs*> dropped;
    while (xmlNs* ns = *link) {
        xmlNs* outer = xmlSearchNs(node->doc, node->parent, ns->prefix);
        if (outer && outer != ns && xmlStrEqual(outer->href, ns->href)) {
            map.entries.emplace_back(ns, outer);
            *link = ns->next;
            ns->next = nullptr;
            dropped.push_back(ns);
        } else {
            link = &ns->next;
        }
    }
    if (map.entries.empty())
        return;
    // References must move to the outer declarations before the dropped ones are freed, or nodes
    // below would point at freed memory.
    remap(node, map);
    for (xmlNs* ns : dropped)
        xmlFreeNs(ns);
}

} // namespace xmlsupport

using namespace xmlsupport;

namespace {

// Returning null means that no external entity or DTD is ever loaded, from network or disk.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

// Keeps libxml2 from printing messages; callers read the outcome from the parser or the result
// instead.
void ignoreError(void*, xmlErrorPtr) { }

// Why the parser may not be given the markup at all, whether a tree is built or not; empty when it may.
QString parserRefusal(const XMLMarkupWork& work)
{
    if (!work.countable)
        return QStringLiteral("The markup's encoding or attribute lists leave its work uncounted.");
    // The limits are inclusive: 256 attributes in a tag pass and 257 are refused.
    if (work.mostAttributesInATag > XMLDocument::maximumAttributesInATag)
        return QStringLiteral("A tag of the markup has too many attributes.");
    if (work.mostNamespacesInScope > XMLDocument::maximumNamespacesInScope)
        return QStringLiteral("The markup has too many namespace declarations in scope.");
    return {};
}

void initialiseOnce()
{
    // The entity loader is a setting of the whole process, so it also affects other users of
    // libxml2 in it.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
    });
}

// Sees markup the parser has already decoded, so it does not depend on the byte patterns of
// declaresEntities. Callers clear _private before the parse and test it afterwards.
void stopAtEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    parser->_private = parser; // marks the refusal
    xmlStopParser(parser);
}

std::shared_ptr<xmlDoc> own(xmlDoc* document)
{
    // The document holds only a weak pointer to itself, since a shared one would keep it alive for
    // good. The deleter frees that pointer before the document. Call this once per document, as a
    // second call would overwrite _private.
    auto* self = new std::weak_ptr<xmlDoc>();
    document->_private = self;
    std::shared_ptr<xmlDoc> owner(document, [](xmlDoc* doc) {
        delete static_cast<std::weak_ptr<xmlDoc>*>(doc->_private);
        xmlFreeDoc(doc);
    });
    *self = owner;
    return owner;
}

} // namespace

XMLDocument::XMLDocument(std::shared_ptr<xmlDoc> document)
    : m_document(std::move(document))
{
}

XMLDocument::XMLDocument(XMLDocument&&) noexcept = default;
XMLDocument& XMLDocument::operator=(XMLDocument&&) noexcept = default;
XMLDocument::~XMLDocument() = default;

bool XMLDocument::declaresEntities(QByteArrayView data)
{
    static const QByteArray utf8("<!ENTITY");
    // Each character becomes two bytes, "<" being 3C 00 here and 00 3C in the big-endian pattern.
    // A match inside a comment or CDATA section counts too.
    static const QByteArray utf16le = [] {
        QByteArray bytes;
        for (char c : utf8)
            bytes.append(c).append('\0');
        return bytes;
    }();
    static const QByteArray utf16be = [] {
        QByteArray bytes;
        for (char c : utf8)
            bytes.append('\0').append(c);
        return bytes;
    }();
    return data.contains(utf8) || data.contains(utf16le) || data.contains(utf16be);
}

qint64 XMLDocument::elementCountBound(QByteArrayView data)
{
    qint64 count = 0;
    // Returns early so that memchr is not called on empty data, whose pointer may be null.
    if (data.isEmpty())
        return count;
    const char* at = data.data();
    const char* const end = at + data.size();
    while ((at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at))))) {
        ++at;
        // "<a><b/></a>" gives 2, as the end tag is skipped. In UTF-16LE a zero byte follows "<",
        // so end tags count as well and the result is still an upper bound.
        if (at == end || (*at != '/' && *at != '!' && *at != '?'))
            ++count;
    }
    return count;
}

bool XMLDocument::isWellFormed(QByteArrayView data)
{
    if (declaresEntities(data) || !parserRefusal(XMLMarkupWork::of(data)).isEmpty())
        return false;
    initialiseOnce();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(
        xmlCreateMemoryParserCtxt(data.data(), int(data.size())), xmlFreeParserCtxt);
    if (!parser)
        return false;
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    // No handler builds anything: the parser only checks.
    *parser->sax = xmlSAXHandler {};
    // libxml2 calls serror only when the handler table carries this mark, which the reset above
    // cleared.
    parser->sax->initialized = XML_SAX2_MAGIC;
    parser->sax->serror = ignoreError;
    parser->sax->entityDecl = stopAtEntityDeclaration;
    parser->_private = nullptr;
    xmlParseDocument(parser.get());
    // Freeing the parser context does not free a document it made.
    if (parser->myDoc)
        xmlFreeDoc(parser->myDoc);
    parser->myDoc = nullptr;
    // The mark is tested as well, so a parse stopped at an entity declaration is not taken for a
    // good one.
    return parser->wellFormed && !parser->_private;
}

// The byte checks run before the parser gets the data, so oversized markup is refused without
// building a tree. Until own takes the tree at the end, each failing path has to free it by hand.
XMLDocument XMLDocument::parse(QByteArrayView data)
{
    if (declaresEntities(data))
        throw XMLError(XMLError::declaresEntities, QStringLiteral("The markup declares entities."));
    if (elementCountBound(data) > maximumElements)
        throw XMLError(XMLError::tooLarge, QStringLiteral("The markup has too many elements."));
    const XMLMarkupWork work = XMLMarkupWork::of(data);
    if (const QString refusal = parserRefusal(work); !refusal.isEmpty())
        throw XMLError(XMLError::tooLarge, refusal);
    if (work.attributes > maximumAttributes)
        throw XMLError(XMLError::tooLarge, QStringLiteral("The markup has too many attributes."));
    initialiseOnce();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!parser)
        throw XMLError(XMLError::malformed, QStringLiteral("The XML parser could not be created."));
    parser->sax->serror = ignoreError;
    parser->sax->warning = nullptr;
    parser->sax->error = nullptr;
    // The other default handlers stay in place, because they build the tree.
    parser->sax->entityDecl = stopAtEntityDeclaration;
    parser->_private = nullptr;
    // Never NOENT, DTDLOAD or HUGE: entities stay unexpanded and the parser keeps its limits.
    const int options = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;
    xmlDoc* raw = xmlCtxtReadMemory(parser.get(), data.data(), int(data.size()), nullptr, nullptr, options);
    // Tested before well-formedness, so that a stopped parse is reported as declaresEntities and
    // not as malformed.
    if (parser->_private) {
        if (raw)
            xmlFreeDoc(raw);
        throw XMLError(XMLError::declaresEntities, QStringLiteral("The markup declares entities."));
    }
    if (!raw || !parser->wellFormed) {
        const QString detail = parser->lastError.message ? toQString(BAD_CAST parser->lastError.message).trimmed()
                                                         : QStringLiteral("not well-formed");
        if (raw)
            xmlFreeDoc(raw);
        throw XMLError(XMLError::malformed, QStringLiteral("The XML is not well-formed: ") + detail);
    }
    return XMLDocument(own(raw));
}

XMLNode XMLDocument::root() const
{
    // A moved-from document has no tree and gives a null node.
    return XMLNode(m_document ? xmlDocGetRootElement(m_document.get()) : nullptr);
}

std::vector<XMLNode> XMLDocument::select(const QString& expression, const Namespaces& namespaces, XMLNode context) const
{
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> xpath(
        xmlXPathNewContext(m_document.get()), xmlXPathFreeContext);
    if (!xpath)
        throw XMLError(XMLError::invalidXPath, QStringLiteral("The XPath context could not be created."));
    xpath->error = ignoreError;
    for (const auto& [prefix, uri] : namespaces) {
        // The buffers need to last only for this call, since libxml2 copies the prefix and the
        // URI.
        const QByteArray p = prefix.toUtf8();
        const QByteArray u = uri.toUtf8();
        xmlXPathRegisterNs(xpath.get(), chars(p), chars(u));
    }
    if (context)
        xpath->node = context.raw();
    const QByteArray expr = expression.toUtf8();
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(chars(expr), xpath.get()), xmlXPathFreeObject);
    // An expression that fails has no result, and one such as count(//p) gives a number; both are
    // refused. A selection that matches nothing is a node set and returns an empty list.
    if (!result || result->type != XPATH_NODESET)
        throw XMLError(
            XMLError::invalidXPath, QStringLiteral("The XPath expression does not select nodes: ") + expression);
    std::vector<XMLNode> nodes;
    if (const xmlNodeSet* set = result->nodesetval) {
        nodes.reserve(size_t(set->nodeNr));
        // Namespace entries are xmlNs structures and not nodes, and they are freed with the
        // result, so they must not be wrapped as XMLNode.
        for (int i = 0; i < set->nodeNr; ++i)
            if (set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                nodes.emplace_back(set->nodeTab[i]);
    }
    return nodes;
}

QByteArray XMLDocument::serialize() const
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_document.get(), &text, &size, "UTF-8");
    // The bytes are copied before libxml2's buffer is freed with its own xmlFree. If the dump
    // yields nothing, text stays null and size 0, which gives an empty array.
    QByteArray result(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    return result;
}

} // namespace lectoria
