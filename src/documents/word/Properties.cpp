/*
 * Turns a pPr or rPr element into a set of detached property elements keyed by local name, and
 * lays one such set over another. Parsing normalises each element first: the main document's
 * prefix, typefaces in place of theme references, left/right in place of start/end. Merging relies
 * on that, because it matches attributes and children by name and would otherwise treat two
 * spellings as two settings. Elements may be shared between sets, so a change is made on a copy
 * that then replaces the old entry.
 */
#include "documents/word/Properties.h"

#include "documents/word/WordPartXML.h"

#include <algorithm>
#include <map>

namespace lectoria {

using namespace wordxml;

// The node belongs to the stored element, which other sets may share, so callers copy it before
// they edit.
XMLNode Properties::operator[](const QString& name) const
{
    const auto found = elements.constFind(name);
    return found == elements.constEnd() ? XMLNode() : (*found)->node();
}

void Properties::set(const QString& name, DetachedXMLNode element)
{
    elements.insert(name, std::make_shared<const DetachedXMLNode>(std::move(element)));
}

bool Properties::isToggle(QStringView name)
{
    // These are the properties that merge can combine between style layers. Others, such as
    // dstrike, are simply replaced.
    static const QSet<QString> toggles { QStringLiteral("b"), QStringLiteral("bCs"), QStringLiteral("caps"),
        QStringLiteral("emboss"), QStringLiteral("i"), QStringLiteral("iCs"), QStringLiteral("imprint"),
        QStringLiteral("outline"), QStringLiteral("shadow"), QStringLiteral("smallCaps"), QStringLiteral("strike"),
        QStringLiteral("vanish") };
    return toggles.contains(name.toString());
}

DetachedXMLNode adoptedCopy(XMLNode element, const WordNames& names)
{
    DetachedXMLNode copy = element.copy();
    // Rebinding lets a later merge match attributes by qualified name even if the source part used
    // another prefix.
    if (element.namespaceURI() == names.namespaceURI)
        copy.node().rebindNamespace(names.namespaceURI, names.prefix);
    return copy;
}

// A null element gives an empty set. If a name occurs twice, the later child replaces the earlier
// one.
Properties Properties::parse(
    XMLNode element, const WordNames& names, const ThemeFonts& theme, const QSet<QString>& excluding)
{
    Properties properties;
    if (!element)
        return properties;
    for (const XMLNode& child : element.childElements()) {
        if (child.namespaceURI() != names.namespaceURI)
            continue;
        const QString name = child.localName();
        if (excluding.contains(name))
            continue;
        // The edits below work on this copy, so the source element keeps its theme and start/end
        // attributes.
        DetachedXMLNode copy = adoptedCopy(child, names);
        if (name == QLatin1String("rFonts"))
            resolveThemeFontAttributes(copy.node(), names, theme);
        else if (name == QLatin1String("ind"))
            mapLogicalIndentation(copy.node(), names);
        properties.set(name, std::move(copy));
    }
    return properties;
}

void resolveThemeFontAttributes(XMLNode rFonts, const WordNames& names, const ThemeFonts& theme)
{
    static const std::pair<const char16_t*, const char16_t*> pairs[] = {
        { u"asciiTheme", u"ascii" },
        { u"hAnsiTheme", u"hAnsi" },
        { u"eastAsiaTheme", u"eastAsia" },
        { u"cstheme", u"cs" },
    };
    for (const auto& [themeAttribute, fontAttribute] : pairs) {
        const std::optional<QString> value = rFonts.attribute(themeAttribute, names.namespaceURI);
        if (!value)
            continue;
        // The reference splits into a group and a script, which together form the lookup key:
        // majorEastAsia becomes "major-ea", minorBidi "minor-cs" and minorHAnsi "minor-latin".
        // Values with another start are left as they are.
        QString group;
        if (value->startsWith(QLatin1String("major")))
            group = QStringLiteral("major");
        else if (value->startsWith(QLatin1String("minor")))
            group = QStringLiteral("minor");
        else
            continue;
        const QString script = value->endsWith(QLatin1String("EastAsia")) ? QStringLiteral("ea")
            : value->endsWith(QLatin1String("Bidi"))                      ? QStringLiteral("cs")
                                                                          : QStringLiteral("latin");
        // If the theme has no such font, both the reference and the plain attribute stay
        // untouched.
        const auto font = theme.fonts.constFind(group + QLatin1Char('-') + script);
        if (font == theme.fonts.constEnd())
            continue;
        // Only the looked-up typeface remains for this slot, so a plain font set in a higher layer
        // isn't hidden by a leftover theme reference.
        removeWordAttribute(rFonts, themeAttribute, names);
        removeWordAttribute(rFonts, fontAttribute, names);
        setWordAttribute(rFonts, fontAttribute, font->typeface, names);
    }
}

void mapLogicalIndentation(XMLNode ind, const WordNames& names)
{
    static const std::pair<const char16_t*, const char16_t*> pairs[] = {
        { u"start", u"left" },
        { u"end", u"right" },
        { u"startChars", u"leftChars" },
        { u"endChars", u"rightChars" },
    };
    // The logical attribute wins if both are present: start="720" with left="360" ends as
    // left="720" alone.
    for (const auto& [logical, physical] : pairs) {
        const std::optional<QString> value = ind.attribute(logical, names.namespaceURI);
        if (!value)
            continue;
        removeWordAttribute(ind, logical, names);
        removeWordAttribute(ind, physical, names);
        setWordAttribute(ind, physical, *value, names);
    }
}

// Stops are matched by the text of their position. With stops at 720 and 1440 in the base, an
// override that clears 720 and adds 2160 gives 1440 and 2160.
DetachedXMLNode mergeTabStops(XMLNode base, XMLNode override, const WordNames& names)
{
    const QString& ns = names.namespaceURI;
    std::vector<std::pair<QString, XMLNode>> tabs; // position text → tab, in first-seen order
    const auto position = [&](const XMLNode& tab) { return tab.attribute(u"pos", ns).value_or(QString()); };
    const auto find = [&](const QString& pos) {
        return std::find_if(tabs.begin(), tabs.end(), [&](const auto& entry) { return entry.first == pos; });
    };
    for (const XMLNode& tab : base.childElements()) {
        const QString pos = position(tab);
        if (auto found = find(pos); found != tabs.end())
            found->second = tab;
        else
            tabs.emplace_back(pos, tab);
    }
    for (const XMLNode& tab : override.childElements()) {
        const QString pos = position(tab);
        auto found = find(pos);
        // A clear entry removes the stop at its position and isn't stored itself; without a match
        // it has no effect.
        if (tab.attribute(u"val", ns) == QLatin1String("clear")) {
            if (found != tabs.end())
                tabs.erase(found);
        } else if (found != tabs.end()) {
            found->second = tab;
        } else {
            tabs.emplace_back(pos, tab);
        }
    }
    // Positions are compared as numbers, so 720 comes before 1440. A missing or unreadable
    // position counts as 0, and equal ones keep their first-seen order.
    std::stable_sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) {
        return parseInteger(QStringView(a.first)).value_or(0) < parseInteger(QStringView(b.first)).value_or(0);
    });
    DetachedXMLNode result = newElement(u"tabs", names);
    for (const auto& [pos, tab] : tabs)
        result.node().appendChild(tab.copy());
    return result;
}

void Properties::merge(const Properties& overlay, Properties& base, bool combineToggles, const WordNames& names)
{
    // Maps an indentation attribute to the ones it displaces, since a first line can't be both
    // indented and hanging.
    static const QHash<QString, QStringList> exclusiveIndentation {
        { QStringLiteral("firstLine"), { QStringLiteral("hanging"), QStringLiteral("hangingChars") } },
        { QStringLiteral("firstLineChars"), { QStringLiteral("hanging"), QStringLiteral("hangingChars") } },
        { QStringLiteral("hanging"), { QStringLiteral("firstLine"), QStringLiteral("firstLineChars") } },
        { QStringLiteral("hangingChars"), { QStringLiteral("firstLine"), QStringLiteral("firstLineChars") } },
    };
    const QString& ns = names.namespaceURI;
    for (auto it = overlay.elements.constBegin(); it != overlay.elements.constEnd(); ++it) {
        const QString& name = it.key();
        const XMLNode element = it.value()->node();
        // Two layers that both switch a toggle on cancel out: b over b gives b with val="0". Over
        // an absent or off value, the overlay turns it on. An explicit off in the overlay leaves
        // the base as it was.
        if (combineToggles && isToggle(name)) {
            if (const auto value = element.attribute(u"val", ns); value && isOffValue(*value))
                continue;
            if (isOnValue(base[name], ns))
                base.set(name, newElement(name, names, { { QStringLiteral("val"), QStringLiteral("0") } }));
            else
                base.set(name, newElement(name, names));
            continue;
        }
        const XMLNode current = base[name];
        if (!current) {
            base.elements.insert(name, it.value());
        } else if (name == QLatin1String("spacing") || name == QLatin1String("ind") || name == QLatin1String("rFonts")
            || name == QLatin1String("lang")) {
            // Attributes missing from the overlay survive. A base with left="720" hanging="360"
            // under an overlay with firstLine="240" ends with left="720" firstLine="240".
            DetachedXMLNode copy = current.copy();
            for (const XMLNode& attribute : element.attributes()) {
                copy.node().removeAttribute(attribute.qualifiedName());
                if (attribute.namespaceURI() == ns) {
                    for (const QString& excluded : exclusiveIndentation.value(attribute.localName()))
                        removeWordAttribute(copy.node(), excluded, names);
                }
                copy.node().addAttributeCopy(attribute);
            }
            base.set(name, std::move(copy));
        } else if (name == QLatin1String("pBdr") || name == QLatin1String("numPr")) {
            // A child replaces the existing one of the same name and moves to the end; other
            // children stay, so a new numId keeps an inherited ilvl.
            DetachedXMLNode copy = current.copy();
            for (const XMLNode& child : element.childElements()) {
                for (const XMLNode& existing : copy.node().childElements()) {
                    if (existing.localName() == child.localName()) {
                        existing.detach();
                        break;
                    }
                }
                copy.node().appendChild(child.copy());
            }
            base.set(name, std::move(copy));
        } else if (name == QLatin1String("tabs")) {
            base.set(name, mergeTabStops(current, element, names));
        } else {
            // Remaining properties are replaced whole, by sharing the overlay's element instead of
            // copying it.
            base.elements.insert(name, it.value());
        }
    }
}

} // namespace lectoria
