#pragma once

#include "base/AppError.h"

#include <QString>

namespace lectoria {

// index.json could not be read and was moved aside to `keptAt`; the library starts anew.
class LibraryIndexUnreadable : public AppError {
public:
    explicit LibraryIndexUnreadable(QString keptAt);

    // Where the unreadable file now is.
    const QString& keptAt() const { return m_keptAt; }

    static inline const QString domainName = QStringLiteral("LibraryIndexUnreadable");

private:
    QString m_keptAt;
};

} // namespace lectoria
