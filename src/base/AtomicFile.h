#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace lectoria {

// Replaces the file at `path` with `data` in one step: readers see the old file or the new one,
// never a part. Every byte is on the disk before the new file takes the name: a full disk, a short
// write or a failed fsync throws FileError, leaves the old file whole and no temporary file behind.
// With `permissions` the new file has exactly those, from its first byte; else a new file gets the
// usual ones and a replaced file keeps its own.
void writeFileAtomically(
    const QString& path, const QByteArray& data, std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// What readWholeFile takes at most unless told otherwise: far more than any file the application writes
// for itself, so that a file that is not what it claims is refused before memory grows.
inline constexpr qint64 defaultReadLimit = qint64(256) * 1024 * 1024;

// Reads a whole regular file of at most `limit` bytes; a link is followed to a regular file only, and
// nothing else (a FIFO, a device) is waited on or read (RegularFile). Throws FileError.
QByteArray readWholeFile(const QString& path, qint64 limit = defaultReadLimit);

// The operations below never replace an existing file, whatever runs beside them: they end in a
// rename that the kernel refuses when the destination exists (renameat2 with RENAME_NOREPLACE, or a
// hard link where the file system lacks it), never in rename(2). Each answers false when the
// destination exists and throws FileError for any other failure. The files they create are private
// to the user (0600), and on the disk whole before they take their name.

// Moves a file within one file system.
bool moveFileWithoutReplacing(const QString& from, const QString& to);
// Creates a file with `data`; readers never see it half written.
bool writeFileWithoutReplacing(const QString& path, const QByteArray& data);
// Copies a regular file's bytes, at most `limit` of them (RegularFile); readers never see the copy half
// written.
bool copyFileWithoutReplacing(const QString& from, const QString& to, qint64 limit = defaultReadLimit);

// Deletes a file; a file that is not there is no failure. Throws FileError.
void removeFileIfPresent(const QString& path);

} // namespace lectoria
