#pragma once

#include "documents/word/WordNames.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace lectoria {

// The theme's font scheme: up to six fonts keyed "major-latin", "major-ea", "major-cs",
// "minor-latin", "minor-ea" and "minor-cs".
struct ThemeFonts {
    struct Font {
        QString typeface;
        std::optional<QString> panose;
        bool operator==(const Font&) const = default;
    };

    QHash<QString, Font> fonts;

    // Throws what parsing a part throws.
    static ThemeFonts parse(QByteArrayView data, const WordNames& names);
    QHash<QString, QString> panoseByTypeface() const;
};

} // namespace lectoria
