#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace lectoria {

// Replaces the file at `path` with `data` in one step: readers see the old file or the new one,
// never a part. Throws FileError; on failure the old file is left whole. With `permissions` the new
// file has exactly those, from its first byte; else a new file gets the usual ones and a replaced
// file keeps its own.
void writeFileAtomically(
    const QString& path, const QByteArray& data, std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Reads a whole file. Throws FileError.
QByteArray readWholeFile(const QString& path);

} // namespace lectoria
