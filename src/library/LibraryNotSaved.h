#pragma once

#include "base/AppError.h"

#include <QString>

namespace lectoria {

// index.json still holds readings that were not loaded, and it could not be set aside: no save may
// replace it, so changes stay in memory only until it can be moved.
class LibraryNotSaved : public AppError {
public:
    // `reason`: why index.json could not be moved.
    explicit LibraryNotSaved(const QString& reason);

    static inline const QString domainName = QStringLiteral("LibraryNotSaved");
};

} // namespace lectoria
