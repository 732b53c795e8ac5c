#pragma once

#include "documents/word/ThemeFonts.h"
#include "documents/word/WordNames.h"
#include "documents/xml/DetachedXMLNode.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace lectoria {

// The formatting elements of one pPr or rPr, keyed by local name. Every element is a detached
// copy in the main document's prefix; stored elements are never edited, only replaced.
struct Properties {
    using Element = std::shared_ptr<const DetachedXMLNode>;

    QHash<QString, Element> elements;

    bool isEmpty() const { return elements.isEmpty(); }
    bool has(const QString& name) const { return elements.contains(name); }
    // The element, or a null node.
    XMLNode operator[](const QString& name) const;
    void set(const QString& name, DetachedXMLNode element);
    void remove(const QString& name) { elements.remove(name); }

    static Properties parse(
        XMLNode element, const WordNames& names, const ThemeFonts& theme, const QSet<QString>& excluding);
    // Applies `overlay` on top of `base`: spacing, ind, rFonts and lang attribute by attribute,
    // pBdr and numPr child by child, tabs tab by tab, toggles combined when asked.
    static void merge(const Properties& overlay, Properties& base, bool combineToggles, const WordNames& names);

    static bool isToggle(QStringView name);
};

// A deep copy written in the main document's prefix (elements of other namespaces copied as
// they are).
DetachedXMLNode adoptedCopy(XMLNode element, const WordNames& names);
// Replaces theme font references of an rFonts element by the theme's typefaces.
void resolveThemeFontAttributes(XMLNode rFonts, const WordNames& names, const ThemeFonts& theme);
// Writes start/end indentation as left/right.
void mapLogicalIndentation(XMLNode ind, const WordNames& names);
// The tabs element that results from `override` applied on top of `base` (either may be null).
DetachedXMLNode mergeTabStops(XMLNode base, XMLNode override, const WordNames& names);

} // namespace lectoria
