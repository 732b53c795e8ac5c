/*
 * Builds a ZIP archive in a libzip memory buffer and hands back its bytes. The constructor opens
 * an archive over the buffer, add() registers entries, and finish() closes the archive, which
 * writes everything, then reads the buffer. A null archive pointer in the handle marks the writer
 * as finished, and both add() and finish() throw from then on.
 */
#include "ZipArchiveWriter.h"

#include "documents/ZipError.h"

#include <sys/stat.h>
#include <zip.h>

namespace lectoria::test {

namespace {

ZipError archiveError(zip_t* archive)
{
    return ZipError::from(zip_get_error(archive));
}

} // namespace

struct ZipArchiveWriter::Handle {
    zip_source_t* buffer = nullptr; // kept past zip_close to read the result from
    zip_t* archive = nullptr;
    QList<QByteArray> contents; // libzip reads entry data only when closing
    // This body runs before contents is destroyed, so entry sources still point at live bytes
    // while the archive is discarded.
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
        if (buffer)
            zip_source_free(buffer);
    }
};

ZipArchiveWriter::ZipArchiveWriter()
    : m_handle(std::make_unique<Handle>())
{
    zip_error_t error;
    zip_error_init(&error);
    m_handle->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!m_handle->buffer)
        throw ZipError::taking(&error);
    // The open archive takes over one reference and zip_close drops it. This extra one keeps the
    // buffer readable in finish() and is released by the handle.
    zip_source_keep(m_handle->buffer);
    m_handle->archive = zip_open_from_source(m_handle->buffer, ZIP_TRUNCATE, &error);
    if (!m_handle->archive)
        throw ZipError::taking(&error);
    zip_error_fini(&error);
}

// Defined here because unique_ptr needs the complete Handle type to delete it.
ZipArchiveWriter::~ZipArchiveWriter() = default;

void ZipArchiveWriter::add(
    const QString& path, ZipArchive::EntryType type, const QByteArray& data, const QDateTime& modified)
{
    zip_t* archive = m_handle->archive;
    if (!archive)
        throw ZipError(ZIP_ER_INVAL, QStringLiteral("The archive is already finished."));
    const QByteArray name = path.toUtf8();
    zip_int64_t index = -1;
    if (type == ZipArchive::EntryType::directory) {
        index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
        // The source below borrows the bytes instead of copying them. When the list grows, its
        // QByteArray objects move but their heap data stays put, so earlier pointers remain valid.
        m_handle->contents.append(data);
        const QByteArray& kept = m_handle->contents.last();
        zip_source_t* source = zip_source_buffer(archive, kept.constData(), static_cast<zip_uint64_t>(kept.size()), 0);
        if (!source)
            throw archiveError(archive);
        index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes ownership of the source only when it succeeds.
            zip_source_free(source);
            throw archiveError(archive);
        }
    }
    if (index < 0)
        throw archiveError(archive);
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, ZIP_CM_STORE, 0) != 0
        || zip_file_set_mtime(archive, entry, static_cast<time_t>(modified.toSecsSinceEpoch()), 0) != 0)
        throw archiveError(archive);
    // The Unix mode sits in the upper 16 bits of the attributes: S_IFLNK | 0777 is 0xA1FF, which
    // becomes 0xA1FF0000. Without it the entry would unpack as a regular file holding the target's
    // path.
    if (type == ZipArchive::EntryType::symbolicLink
        && zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16) != 0)
        throw archiveError(archive);
}

QByteArray ZipArchiveWriter::finish()
{
    zip_t* archive = m_handle->archive;
    if (!archive)
        throw ZipError(ZIP_ER_INVAL, QStringLiteral("The archive is already finished."));
    if (zip_close(archive) != 0)
        throw archiveError(archive);
    // Cleared only after a successful close, which has freed the archive. After a failed close it
    // is still allocated, and the handle discards it.
    m_handle->archive = nullptr;

    zip_source_t* buffer = m_handle->buffer;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Without a known size the result is an empty array, not an exception.
    if (zip_source_stat(buffer, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return {};
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    if (zip_source_open(buffer) != 0)
        throw ZipError(ZIP_ER_OPEN, QStringLiteral("The archive built in memory couldn’t be read back."));
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        throw ZipError(ZIP_ER_READ, QStringLiteral("The archive built in memory couldn’t be read back."));
    return bytes;
}

} // namespace lectoria::test
