#pragma once

#include <QByteArray>
#include <QString>

namespace lectoria {

// Replaces the file at `path` with `data` in one step: readers see the old file or the new one,
// never a part. Throws FileError; on failure the old file is left whole.
void writeFileAtomically(const QString& path, const QByteArray& data);

// Reads a whole file. Throws FileError.
QByteArray readWholeFile(const QString& path);

} // namespace lectoria
