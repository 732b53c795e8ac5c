/*
 * Reads the font table part into a hash keyed by font name, taking just the root's direct font
 * children and skipping those without a name.
 */
#include "documents/word/FontTable.h"

#include "documents/word/WordPartXML.h"

namespace lectoria {

using namespace wordxml;

FontTable FontTable::parse(QByteArrayView data, const WordNames& names)
{
    const XMLDocument document = parsePartXML(data);
    FontTable table;
    const QString& ns = names.namespaceURI;
    for (const XMLNode& font : childElements(document.root())) {
        if (!font.is(u"font", ns))
            continue;
        const std::optional<QString> name = attributeValue(font, u"name", ns);
        if (!name)
            continue;
        // Inserting replaces, so the last of several fonts with the same name wins.
        table.entries.insert(*name,
            Entry { attributeValue(firstChild(font, u"family", ns), u"val", ns),
                attributeValue(firstChild(font, u"pitch", ns), u"val", ns),
                attributeValue(firstChild(font, u"panose1", ns), u"val", ns) });
    }
    return table;
}

} // namespace lectoria
