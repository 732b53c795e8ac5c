/*
 * Splits a file name at its last full stop.
 */
#include "base/PathExtension.h"

namespace lectoria {

QString pathExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Rejects both -1 (no stop) and 0 (a leading one).
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

QString deletingPathExtension(const QString& fileName)
{
    const QString extension = pathExtension(fileName);
    // "Report.final.pdf" loses 3 + 1 characters.
    return extension.isEmpty() ? fileName : fileName.chopped(extension.size() + 1);
}

} // namespace lectoria
