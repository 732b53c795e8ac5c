/*
 * Builds the error LibraryStorage::saveIndex throws while index.json cannot be moved aside.
 */
#include "library/LibraryNotSaved.h"

namespace lectoria {

namespace {

const QString message = QStringLiteral("Lectoria can’t save changes to your library because it couldn’t set aside "
                                       "the file “index.json”. Changes made now will be lost when Lectoria quits.");

} // namespace

// The reason is added to the detail only; the last argument stays the plain message.
LibraryNotSaved::LibraryNotSaved(const QString& reason)
    : AppError(domainName, 1, reason.isEmpty() ? message : message + u' ' + reason, message)
{
}

} // namespace lectoria
