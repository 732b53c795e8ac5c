#pragma once

#include "documents/word/FontTable.h"
#include "documents/word/ThemeFonts.h"

#include <functional>
#include <optional>
#include <vector>

namespace lectoria {

// Replaces a font that is not installed by a generic family the text system has, from what the
// font table and the theme say about the font. "Symbol" is never replaced: its text is repaired into
// Unicode later, by its name.
class FontSubstitution {
public:
    // `isInstalled` answers whether a family can be used; the default asks fontconfig.
    FontSubstitution(FontTable fontTable, ThemeFonts theme, std::function<bool(const QString&)> isInstalled = {});

    QString genericFallback(const QString& name) const;

    // Whether fontconfig has a family of exactly this name; asked once per name and process.
    static bool isInstalled(const QString& family);
    // Ten numbers from twenty hexadecimal digits, or none.
    static std::optional<std::vector<int>> parsePanose(QStringView text);

private:
    FontTable m_fontTable;
    QHash<QString, QString> m_themePanose;
    std::function<bool(const QString&)> m_isInstalled;
};

} // namespace lectoria
