/*
 * Turns the XML of a styles part into a lookup table of styles and document defaults, and answers
 * which style applies when an id is missing or has the wrong type. parse leaves each style holding
 * its own properties; chainProperties folds in the basedOn ancestors on demand and leaves the
 * document defaults to its caller.
 */
#include "documents/word/StyleSheet.h"

#include "documents/word/WordPartXML.h"

namespace lectoria {

using namespace wordxml;

StyleSheet StyleSheet::parse(QByteArrayView data, const WordNames& names, const ThemeFonts& theme)
{
    StyleSheet sheet;
    sheet.names = names;
    const XMLDocument document = parsePartXML(data);
    const XMLNode root = document.root();
    // Without a root element the sheet has no styles or defaults but still carries the names,
    // which chainProperties passes to merge.
    if (!root)
        return sheet;
    const QString& ns = names.namespaceURI;
    const XMLNode defaults = firstChild(root, u"docDefaults", ns);
    sheet.defaultParagraph = Properties::parse(firstChild(firstChild(defaults, u"pPrDefault", ns), u"pPr", ns), names,
        theme, { QStringLiteral("rPr"), QStringLiteral("sectPr"), QStringLiteral("pPrChange") });
    sheet.defaultRun = Properties::parse(
        firstChild(firstChild(defaults, u"rPrDefault", ns), u"rPr", ns), names, theme, { QStringLiteral("rPrChange") });
    for (const XMLNode& element : childElements(root)) {
        if (!element.is(u"style", ns))
            continue;
        const std::optional<QString> styleId = attributeValue(element, u"styleId", ns);
        if (!styleId)
            continue;
        Style style;
        style.type = attributeValue(element, u"type", ns).value_or(QStringLiteral("paragraph"));
        // The first default of a type wins, whereas a repeated styleId replaces the earlier style
        // in the insert below.
        if (const auto isDefault = attributeValue(element, u"default", ns)) {
            const QString value = isDefault->toLower();
            if ((value == QLatin1String("1") || value == QLatin1String("true") || value == QLatin1String("on"))
                && !sheet.defaultStyleIDs.contains(style.type))
                sheet.defaultStyleIDs.insert(style.type, *styleId);
        }
        style.basedOn = attributeValue(firstChild(element, u"basedOn", ns), u"val", ns);
        style.paragraph = Properties::parse(firstChild(element, u"pPr", ns), names, theme,
            { QStringLiteral("pStyle"), QStringLiteral("rPr"), QStringLiteral("sectPr"), QStringLiteral("pPrChange") });
        style.run = Properties::parse(
            firstChild(element, u"rPr", ns), names, theme, { QStringLiteral("rStyle"), QStringLiteral("rPrChange") });
        sheet.styles.insert(*styleId, std::move(style));
    }
    return sheet;
}

Properties StyleSheet::chainProperties(const std::optional<QString>& style, Side side) const
{
    std::vector<const Style*> chain;
    QSet<QString> visited;
    std::optional<QString> current = style;
    // The visited set ends a basedOn cycle: A based on B based on A gives the chain A, B. An
    // unknown id ends the chain as well.
    while (current && !visited.contains(*current)) {
        const auto found = styles.constFind(*current);
        if (found == styles.constEnd())
            break;
        visited.insert(*current);
        chain.push_back(&*found);
        current = found->basedOn;
    }
    Properties result;
    // Walks from the farthest ancestor to the style itself, so that nearer styles are merged last
    // and win.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        Properties::merge(side == Side::paragraph ? (*it)->paragraph : (*it)->run, result, false, names);
    return result;
}

std::optional<QString> StyleSheet::effectiveStyleID(const std::optional<QString>& style, const QString& type) const
{
    // The type must match too: a paragraph style's id asked for as "character" gives the default
    // character style, or none if the sheet has no such default.
    if (style) {
        const auto found = styles.constFind(*style);
        if (found != styles.constEnd() && found->type == type)
            return style;
    }
    const auto fallback = defaultStyleIDs.constFind(type);
    return fallback == defaultStyleIDs.constEnd() ? std::nullopt : std::optional<QString>(*fallback);
}

} // namespace lectoria
