#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

// A ZIP archive opened for reading (libzip). Reading an entry yields its bytes in pieces, with the
// stored checksum verified; nothing here limits how much is read: DocumentArchive does that.
class ZipArchive {
public:
    enum class EntryType { file, directory, symbolicLink, other };

    struct Entry {
        qint64 index = 0;
        // Names flagged as UTF-8 are read as such, others as UTF-8 when valid, else CP437.
        QString path;
        EntryType type = EntryType::file;
        qint64 declaredSize = 0; // the uncompressed size the archive claims
    };

    static constexpr qsizetype pieceSize = 16384;

    // Throws ZipError when the bytes are no readable archive.
    static ZipArchive fromData(QByteArray data);
    // Throws FileError when the file cannot be read (or is not a regular file), ZipError when it is no
    // readable archive.
    static ZipArchive fromFile(const QString& path);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    // In archive order.
    const QList<Entry>& entries() const { return m_entries; }
    std::optional<Entry> entry(const QString& path) const;

    // Hands the entry's uncompressed bytes to `consumer` in pieces of at most `pieceSize` bytes until
    // the data ends, then verifies the checksum. An exception from the consumer ends the reading and
    // is thrown on unchanged; damaged data or a checksum mismatch throws ZipError.
    void extract(const Entry& entry, const std::function<void(QByteArrayView piece)>& consumer) const;

private:
    struct Handle;
    explicit ZipArchive(std::unique_ptr<Handle> handle);
    void readEntries();

    std::unique_ptr<Handle> m_handle;
    QList<Entry> m_entries;
};

} // namespace lectoria
