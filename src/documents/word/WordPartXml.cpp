/*
 * Parses a Word part into an XML tree and holds the small readers and writers that work on its
 * nodes. Data flows from raw bytes through parsePartXML to nodes, and from attribute text to
 * booleans and numbers; the writers go the other way, building names through WordNames. Unreadable
 * numbers come back as an empty optional, not as an exception. The functions share no state, so
 * the parse is the only step that must come first.
 */
#include "documents/word/WordPartXml.h"

#include "documents/DocumentArchive.h"
#include "documents/xml/XmlError.h"

#include <algorithm>
#include <cmath>

namespace lectoria::wordxml {

XmlDocument parsePartXML(QByteArrayView data)
{
    try {
        return XmlDocument::parse(data);
    } catch (const XmlError& error) {
        // Entity declarations become an archive refusal; every other XmlError is rethrown as it
        // is.
        if (error.code() == XmlError::declaresEntities)
            throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::declaresEntities);
        throw;
    }
}

std::vector<XmlNode> childElements(XmlNode element)
{
    return element.childElements();
}

XmlNode firstChild(XmlNode element, QStringView localName, QStringView namespaceURI)
{
    return element.firstChildElement(localName, namespaceURI);
}

std::optional<QString> attributeValue(XmlNode element, QStringView localName, QStringView namespaceURI)
{
    return element.attribute(localName, namespaceURI);
}

bool isOffValue(QStringView value)
{
    return value.compare(u"0") == 0 || value.compare(u"false", Qt::CaseInsensitive) == 0
        || value.compare(u"off", Qt::CaseInsensitive) == 0;
}

bool isOnValue(XmlNode element, QStringView namespaceURI)
{
    if (!element)
        return false;
    const std::optional<QString> value = element.attribute(u"val", namespaceURI);
    // An element without val counts as on, so the value is only compared when there is one;
    // val="OFF" gives false and val="2" gives true.
    return !value || !isOffValue(*value);
}

int maximumElementDepth(XmlNode root)
{
    if (!root)
        return 0;
    int deepest = 0;
    // An explicit stack replaces recursion, so the nesting of the markup cannot exhaust the call
    // stack. An entry's level is fixed when its parent is popped.
    std::vector<std::pair<XmlNode, int>> stack { { root, 1 } };
    while (!stack.empty()) {
        const auto [element, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const XmlNode& child : element.childElements())
            stack.emplace_back(child, depth + 1);
    }
    return deepest;
}

bool isAlternateContent(XmlNode element)
{
    return element.localName() == QLatin1String("AlternateContent");
}

XmlNode readBranch(XmlNode alternateContent)
{
    // Only the first child element is considered, without a look at its name or attributes.
    const std::vector<XmlNode> branches = alternateContent.childElements();
    return branches.empty() ? XmlNode() : branches.front();
}

std::vector<XmlNode> textBoxesIn(XmlNode container, QStringView namespaceURI)
{
    std::vector<XmlNode> boxes;
    std::vector<XmlNode> stack { container };
    while (!stack.empty()) {
        const XmlNode current = stack.back();
        stack.pop_back();
        if (current != container && current.is(u"txbxContent", namespaceURI)) {
            boxes.push_back(current);
            continue;
        }
        // Only the chosen branch goes on the stack, so text boxes in the other branches are not
        // collected a second time. The branch is then tested like any other node and may itself be
        // a text box.
        if (isAlternateContent(current)) {
            if (const XmlNode branch = readBranch(current))
                stack.push_back(branch);
            continue;
        }
        const std::vector<XmlNode> children = current.childElements();
        // The reverse order makes the first child the next one popped, which keeps the result in
        // document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return boxes;
}

std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    // With i at 0 for empty text and 1 for a lone sign, both end here, before text[0] is read
    // below.
    if (i == text.size())
        return std::nullopt;
    constexpr qint64 saturation = 1'000'000'000'000'000;
    qint64 value = 0;
    for (qsizetype j = i; j < text.size(); ++j) {
        const char16_t c = text[j].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The limit is applied per digit, so the product cannot overflow however long the text is.
        // "-42" runs through 4 and 42 and is negated at the end.
        value = std::min(saturation, value * 10 + (c - u'0'));
    }
    return text[0] == u'-' ? -value : value;
}

std::optional<qint64> parseInteger(const std::optional<QString>& text)
{
    return text ? parseInteger(QStringView(*text)) : std::nullopt;
}

std::optional<double> parseNumber(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

DetachedXmlNode newElement(
    QStringView localName, const WordNames& names, const std::vector<std::pair<QString, QString>>& attributes)
{
    DetachedXmlNode element = DetachedXmlNode::element(names.qualified(localName), names.namespaceURI);
    auto sorted = attributes;
    // Orders by unqualified name, so the same set of distinct attributes is written alike whatever
    // order the caller used.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : sorted)
        element.node().setAttribute(names.qualified(name), names.namespaceURI, value);
    return element;
}

void setWordAttribute(XmlNode element, QStringView localName, const QString& value, const WordNames& names)
{
    element.setAttribute(names.qualified(localName), names.namespaceURI, value);
}

void removeWordAttribute(XmlNode element, QStringView localName, const WordNames& names)
{
    // The attribute is found by its qualified name alone, so one written with another prefix is
    // not matched.
    element.removeAttribute(names.qualified(localName));
}

} // namespace lectoria::wordxml
