#pragma once

#include "documents/ZipArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace lectoria::test {

// Builds a ZIP archive in memory with libzip: entries are stored uncompressed, in the order added.
class ZipArchiveWriter {
public:
    ZipArchiveWriter(); // throws ZipError
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;
    ~ZipArchiveWriter();

    // A symbolic link's data is its target. Throws ZipError.
    void add(const QString& path, ZipArchive::EntryType type, const QByteArray& data,
        const QDateTime& modified = QDateTime::currentDateTime());

    // The archive's bytes; the writer is spent afterwards. Throws ZipError.
    QByteArray finish();

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

} // namespace lectoria::test
