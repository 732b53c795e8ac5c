#pragma once

#include <QByteArray>
#include <QString>

namespace lectoria {

// A file opened for reading only when it is a regular file within a size bound. A link is followed to
// a regular file alone: a FIFO, a device, a socket or a folder in a file's place is refused at once,
// never waited on for a writer nor read for a device's endless bytes. Any thread.
class RegularFile {
public:
    // Throws FileError: the open's own failure, `readUnknown` for anything but a regular file, and
    // `readTooLarge` for a file of more than `limit` bytes.
    RegularFile(const QString& path, qint64 limit);
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int descriptor() const { return m_fd; }
    // Its size when it was opened.
    qint64 size() const { return m_size; }
    // Hands the descriptor over; the caller closes it.
    int release();

    // Up to `count` bytes from the current position, fewer at the end. Throws FileError.
    qint64 read(char* data, qint64 count);
    // The rest of the file. Throws FileError, `readTooLarge` when it grew beyond the limit meanwhile.
    QByteArray readAll();

private:
    QString m_path;
    qint64 m_limit = 0;
    qint64 m_size = 0;
    qint64 m_position = 0;
    int m_fd = -1;
};

} // namespace lectoria
