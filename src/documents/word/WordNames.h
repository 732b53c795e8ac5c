#pragma once

#include <QString>

namespace lectoria {

// The WordprocessingML namespace and prefix as the main document's root element writes them.
// Lookups in every part compare namespace URIs with `namespaceURI`; everything the style pass
// creates or copies into the main document is written `prefix`:local name.
struct WordNames {
    QString namespaceURI;
    QString prefix;

    QString qualified(QStringView localName) const { return prefix + QLatin1Char(':') + localName.toString(); }

    bool operator==(const WordNames&) const = default;
};

} // namespace lectoria
