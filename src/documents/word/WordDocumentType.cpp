#include "documents/word/WordDocumentType.h"

#include <QByteArray>

namespace lectoria {

namespace {

constexpr qsizetype headLength = 4096;

bool isXMLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The root element's start tag of XML in `head`, from "<" to ">": none when anything but white space,
// processing instructions and comments comes before it (a document type declaration, text), or when
// the tag does not end within `head`.
std::optional<QByteArrayView> rootStartTag(QByteArrayView head)
{
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (true) {
        while (at < head.size() && isXMLSpace(head[at]))
            ++at;
        const QByteArrayView rest = head.sliced(at);
        if (rest.startsWith("<?") || rest.startsWith("<!--")) {
            const bool instruction = rest.startsWith("<?");
            const qsizetype end = head.indexOf(instruction ? "?>" : "-->", at + (instruction ? 2 : 4));
            if (end < 0)
                return std::nullopt;
            at = end + (instruction ? 2 : 3);
            continue;
        }
        if (!rest.startsWith("<") || rest.size() < 2 || rest[1] == '!' || rest[1] == '/')
            return std::nullopt;
        const qsizetype end = rest.indexOf('>');
        if (end < 0)
            return std::nullopt;
        return rest.first(end + 1);
    }
}

// The value of attribute `name` in a start tag, quoted either way; none when absent.
std::optional<QByteArrayView> attributeValue(QByteArrayView tag, QByteArrayView name)
{
    for (qsizetype at = tag.indexOf(name); at >= 0; at = tag.indexOf(name, at + 1)) {
        if (!isXMLSpace(tag[at - 1]))
            continue;
        qsizetype next = at + name.size();
        while (next < tag.size() && isXMLSpace(tag[next]))
            ++next;
        if (next >= tag.size() || tag[next] != '=')
            continue;
        ++next;
        while (next < tag.size() && isXMLSpace(tag[next]))
            ++next;
        if (next >= tag.size() || (tag[next] != '"' && tag[next] != '\''))
            continue;
        const qsizetype close = tag.indexOf(tag[next], next + 1);
        if (close < 0)
            return std::nullopt;
        return tag.sliced(next + 1, close - next - 1);
    }
    return std::nullopt;
}

// Whether the XML's root element is a Word XML document: WordprocessingML 2003 (`wordDocument`) or
// a flat package (`package`) in their namespaces. Marks elsewhere in the file, in a comment
// for instance, decide nothing.
bool isWordXML(QByteArrayView head)
{
    const std::optional<QByteArrayView> tag = rootStartTag(head);
    if (!tag)
        return false;
    qsizetype nameEnd = 1;
    while (nameEnd < tag->size() && !isXMLSpace((*tag)[nameEnd]) && (*tag)[nameEnd] != '>' && (*tag)[nameEnd] != '/')
        ++nameEnd;
    const QByteArrayView name = tag->sliced(1, nameEnd - 1);
    const qsizetype colon = name.indexOf(':');
    const QByteArrayView prefix = colon < 0 ? QByteArrayView() : name.first(colon);
    const QByteArrayView localName = colon < 0 ? name : name.sliced(colon + 1);
    const QByteArray declaration = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix.toByteArray();
    const std::optional<QByteArrayView> uri = attributeValue(*tag, declaration);
    if (!uri)
        return false;
    return (localName == "wordDocument" && *uri == "http://schemas.microsoft.com/office/word/2003/wordml")
        || (localName == "package" && *uri == "http://schemas.microsoft.com/office/2006/xmlPackage");
}

} // namespace

std::optional<WordDocumentType> sniffWordDocumentType(QByteArrayView data)
{
    if (data.startsWith("PK\x03\x04")) {
        // An OpenDocument text names its type in its first entry; a Word package in its relationships.
        if (data.size() > 38 && data.sliced(30, 8) == "mimetype"
            && data.sliced(38).startsWith("application/vnd.oasis.opendocument.text"))
            return WordDocumentType::openDocument;
        // Any other package is read as Office Open XML; one without a main document fails there.
        return WordDocumentType::officeOpenXML;
    }
    if (data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return WordDocumentType::doc;
    if (data.startsWith("{\\rtf"))
        return WordDocumentType::rtf;
    const QByteArrayView head = data.first(std::min<qsizetype>(data.size(), headLength));
    // Only Word XML goes to the converter; HTML, whatever its comments say, stays on the HTML road.
    if (isWordXML(head))
        return WordDocumentType::wordML;
    const QByteArray lower = head.toByteArray().toLower();
    if (lower.contains("<html") || lower.contains("<!doctype html"))
        return WordDocumentType::html;
    return std::nullopt;
}

} // namespace lectoria
