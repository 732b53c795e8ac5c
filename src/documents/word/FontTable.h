#pragma once

#include "documents/word/WordNames.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace lectoria {

// What kind of font each font name of the document is.
struct FontTable {
    struct Entry {
        std::optional<QString> family;
        std::optional<QString> pitch;
        std::optional<QString> panose;
        bool operator==(const Entry&) const = default;
    };

    QHash<QString, Entry> entries;

    // Throws what parsing a part throws.
    static FontTable parse(QByteArrayView data, const WordNames& names);
};

} // namespace lectoria
