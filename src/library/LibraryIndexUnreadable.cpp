/*
 * Builds the error, with its user message, for an index that was moved aside.
 */
#include "library/LibraryIndexUnreadable.h"

#include <QFileInfo>

namespace lectoria {

namespace {

QString describe(const QString& keptAt)
{
    return QStringLiteral("Lectoria couldn’t read your library, so it kept the file as “%1” and started a new one.")
        .arg(QFileInfo(keptAt).fileName());
}

} // namespace

// The base is initialized before m_keptAt, so describe reads the path before it is moved from.
LibraryIndexUnreadable::LibraryIndexUnreadable(QString keptAt)
    : AppError(domainName, 1, describe(keptAt), describe(keptAt))
    , m_keptAt(std::move(keptAt))
{
}

} // namespace lectoria
