/*
 * Formats a moment as UTC text fit for a file name.
 */
#include "base/FileStamp.h"

namespace lectoria {

QString fileNameStamp(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODate).replace(u':', u'-');
}

} // namespace lectoria
