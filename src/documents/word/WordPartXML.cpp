/*
 * Turns the bytes of a Word part into an XML tree and gives its parsers one shared way to look up
 * children, read values and build elements. Markup refused by parsePartXML surfaces as an archive
 * refusal, and the lookups work on nodes of the tree it returns. The two tree walks keep their own
 * stack, so deep nesting uses heap memory instead of call stack. Nothing here keeps state between
 * calls.
 */
#include "documents/word/WordPartXML.h"

#include "documents/DocumentArchive.h"
#include "documents/xml/XMLError.h"

#include <algorithm>
#include <cmath>

namespace lectoria::wordxml {

XMLDocument parsePartXML(QByteArrayView data)
{
    try {
        return XMLDocument::parse(data);
    } catch (const XMLError& error) {
        // Only these two codes become archive refusals; malformed markup and other errors leave as
        // XMLError through the bare throw below.
        if (error.code() == XMLError::declaresEntities)
            throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::declaresEntities);
        if (error.code() == XMLError::tooLarge)
            throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::tooLarge);
        throw;
    }
}

std::vector<XMLNode> childElements(XMLNode element)
{
    return element.childElements();
}

XMLNode firstChild(XMLNode element, QStringView localName, QStringView namespaceURI)
{
    return element.firstChildElement(localName, namespaceURI);
}

std::optional<QString> attributeValue(XMLNode element, QStringView localName, QStringView namespaceURI)
{
    return element.attribute(localName, namespaceURI);
}

bool isOffValue(QStringView value)
{
    return value.compare(u"0") == 0 || value.compare(u"false", Qt::CaseInsensitive) == 0
        || value.compare(u"off", Qt::CaseInsensitive) == 0;
}

bool isOnValue(XMLNode element, QStringView namespaceURI)
{
    if (!element)
        return false;
    const std::optional<QString> value = element.attribute(u"val", namespaceURI);
    return !value || !isOffValue(*value);
}

int maximumElementDepth(XMLNode root)
{
    if (!root)
        return 0;
    int deepest = 0;
    // Each entry carries its own level, so the order of visiting does not matter: a root, its
    // child and its grandchild carry 1, 2 and 3, which gives 3.
    std::vector<std::pair<XMLNode, int>> stack { { root, 1 } };
    while (!stack.empty()) {
        const auto [element, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const XMLNode& child : element.childElements())
            stack.emplace_back(child, depth + 1);
    }
    return deepest;
}

bool isAlternateContent(XMLNode element)
{
    return element.localName() == QLatin1String("AlternateContent");
}

XMLNode readBranch(XMLNode alternateContent)
{
    const std::vector<XMLNode> branches = alternateContent.childElements();
    // Takes the first child element whatever its name. The null node for an empty one is what
    // textBoxesIn tests for.
    return branches.empty() ? XMLNode() : branches.front();
}

std::vector<XMLNode> textBoxesIn(XMLNode container, QStringView namespaceURI)
{
    std::vector<XMLNode> boxes;
    std::vector<XMLNode> stack { container };
    while (!stack.empty()) {
        const XMLNode current = stack.back();
        stack.pop_back();
        // The container itself is exempt, so a call on a text box still finds the boxes nested in
        // it.
        if (current != container && current.is(u"txbxContent", namespaceURI)) {
            boxes.push_back(current);
            continue;
        }
        if (isAlternateContent(current)) {
            if (const XMLNode branch = readBranch(current))
                stack.push_back(branch);
            continue;
        }
        const std::vector<XMLNode> children = current.childElements();
        // Pushed last to first because the stack returns the latest entry first: of children A, B
        // and C, A is popped next and its subtree is finished before B.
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
    // Catches empty text and a lone sign, so text[0] exists at the final return.
    if (i == text.size())
        return std::nullopt;
    constexpr qint64 saturation = 1'000'000'000'000'000;
    qint64 value = 0;
    for (qsizetype j = i; j < text.size(); ++j) {
        const char16_t c = text[j].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Capping at 10^15 after each digit keeps value * 10 + 9 near 10^16, well inside qint64.
        // Later digits are still checked, so a letter after a very long number gives no value.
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

DetachedXMLNode newElement(
    QStringView localName, const WordNames& names, const std::vector<std::pair<QString, QString>>& attributes)
{
    DetachedXMLNode element = DetachedXMLNode::element(names.qualified(localName), names.namespaceURI);
    // The copy is sorted by the names before they are qualified, which makes the written order
    // independent of the caller's.
    auto sorted = attributes;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : sorted)
        element.node().setAttribute(names.qualified(name), names.namespaceURI, value);
    return element;
}

void setWordAttribute(XMLNode element, QStringView localName, const QString& value, const WordNames& names)
{
    element.setAttribute(names.qualified(localName), names.namespaceURI, value);
}

void removeWordAttribute(XMLNode element, QStringView localName, const WordNames& names)
{
    // Matches the name as written; unlike setWordAttribute, it passes no namespace.
    element.removeAttribute(names.qualified(localName));
}

} // namespace lectoria::wordxml
