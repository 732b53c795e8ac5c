/*
 * Reads the major and minor fonts of a theme part by local element name, whatever their namespace,
 * and can list the panose values by typeface.
 */
#include "documents/word/ThemeFonts.h"

#include "documents/word/WordPartXML.h"

namespace lectoria {

ThemeFonts ThemeFonts::parse(QByteArrayView data, const WordNames&)
{
    const XMLDocument document = wordxml::parsePartXML(data);
    ThemeFonts theme;
    for (const QString& group : { QStringLiteral("major"), QStringLiteral("minor") }) {
        for (const QString& script : { QStringLiteral("latin"), QStringLiteral("ea"), QStringLiteral("cs") }) {
            const std::vector<XMLNode> nodes
                = document.select(QStringLiteral("//*[local-name()='%1Font']/*[local-name()='%2']").arg(group, script));
            if (nodes.empty() || !nodes.front().isElement())
                continue;
            const std::optional<QString> typeface = nodes.front().attribute(u"typeface");
            // A missing or empty typeface leaves its key out of the map, so a lookup finds no
            // entry instead of a blank name.
            if (!typeface || typeface->isEmpty())
                continue;
            theme.fonts.insert(
                group + QLatin1Char('-') + script, Font { *typeface, nodes.front().attribute(u"panose") });
        }
    }
    return theme;
}

QHash<QString, QString> ThemeFonts::panoseByTypeface() const
{
    QHash<QString, QString> result;
    // Fonts without a panose value are left out, and a typeface used under several keys ends up as
    // one entry.
    for (const Font& font : fonts)
        if (font.panose)
            result.insert(font.typeface, *font.panose);
    return result;
}

} // namespace lectoria
