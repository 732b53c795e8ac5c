/*
 * Opens a zip archive from memory or from a file through libzip, lists its entries once and hands
 * out their contents in pieces. Both ways of opening fill a Handle, and the constructor then reads
 * the entry list, so an archive that cannot be listed never comes into being. Names are taken from
 * libzip except where the raw directory shows a NUL in them. Contents are later fetched by entry
 * index, which ties an Entry to the archive that gave it.
 */
#include "documents/ZipArchive.h"

#include "base/RegularFile.h"
#include "documents/ZipError.h"

#include <QHash>
#include <QtEndian>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace lectoria {

namespace {

ZipError errorFromCode(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    return ZipError::taking(&error);
}

ZipArchive::EntryType entryType(zip_t* archive, zip_uint64_t index, const char* name)
{
    const size_t nameLength = std::strlen(name);
    const bool slashed = nameLength > 0 && name[nameLength - 1] == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 gives octal
    // 120777, a symbolic link. A mode of a regular file, or one without type bits, leaves the
    // decision to the trailing slash.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        const mode_t mode = attributes >> 16;
        if (S_ISLNK(mode))
            return ZipArchive::EntryType::symbolicLink;
        if (S_ISDIR(mode))
            return ZipArchive::EntryType::directory;
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode))
            return ZipArchive::EntryType::other;
    }
    return slashed ? ZipArchive::EntryType::directory : ZipArchive::EntryType::file;
}

// Far beyond what the budgets let an archive bring in; its entries are read as they are needed.
constexpr qint64 maximumArchiveBytes = qint64(4) * 1024 * 1024 * 1024;

quint32 read32(const char* bytes)
{
    return qFromLittleEndian<quint32>(bytes);
}

quint16 read16(const char* bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

// libzip turns NUL bytes inside entry names into spaces, which would hide them from the guard; the
// raw central directory tells them apart. Gives, by entry index, the raw names that hold a NUL;
// nothing when the directory cannot be followed (the names then stay as libzip reads them).
QHash<qint64, QByteArray> rawNamesWithNul(
    qint64 size, qint64 count, const std::function<QByteArray(qint64 offset, qint64 length)>& read)
{
    constexpr qint64 endRecordSize = 22;
    constexpr qint64 maxDirectorySize = 64 << 20;
    // The end record is 22 bytes and a comment of at most 65,535, so a complete one lies within
    // this tail.
    const qint64 tailLength = std::min<qint64>(size, endRecordSize + 0xFFFF);
    const QByteArray tail = read(size - tailLength, tailLength);
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || tail.size() - end < endRecordSize)
        return {};
    const qint64 directorySize = read32(tail.constData() + end + 12);
    const qint64 endOffset = size - tailLength + end;
    // Counted back from the end record: in 1,000 bytes without a comment that record stands at
    // 978, and a directory of 100 bytes starts at 878. If other data lies between the two, the
    // first record's signature does not match and no names are given.
    const qint64 directoryStart = endOffset - directorySize;
    if (directorySize > maxDirectorySize || directoryStart < 0)
        return {};
    const QByteArray directory = read(directoryStart, directorySize);
    QHash<qint64, QByteArray> found;
    qsizetype at = 0;
    for (qint64 index = 0; index < count; ++index) {
        // The remaining length is checked before each read, so a cut-off directory does not lead
        // past its end. One bad record also drops the names found before it, as the directory can
        // then not be followed.
        if (directory.size() - at < 46 || read32(directory.constData() + at) != 0x02014b50)
            return {};
        const qsizetype nameLength = read16(directory.constData() + at + 28);
        const qsizetype recordLength
            = 46 + nameLength + read16(directory.constData() + at + 30) + read16(directory.constData() + at + 32);
        if (directory.size() - at < recordLength)
            return {};
        const QByteArray name = directory.mid(at + 46, nameLength);
        if (name.contains('\0'))
            found.insert(index, name);
        at += recordLength;
    }
    return found;
}

} // namespace

struct ZipArchive::Handle {
    QByteArray data; // the bytes a buffer source reads from; must outlive the archive
    QString path; // or the file
    zip_t* archive = nullptr;
    // The destructor's body runs before the members are destroyed, so libzip lets go of the
    // archive while `data` still exists.
    ~Handle()
    {
        if (archive)
            zip_discard(archive);
    }
};

ZipArchive::ZipArchive(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
    // If this throws, the handle is already a complete member, and its destructor closes the
    // archive.
    readEntries();
}

// Defaulted here, where Handle is complete, because unique_ptr needs the full type to destroy it.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

ZipArchive ZipArchive::fromData(QByteArray data)
{
    auto handle = std::make_unique<Handle>();
    handle->data = std::move(data);
    zip_error_t error;
    zip_error_init(&error);
    // The source reads the bytes in place and does not free them (the 0), so they must already sit
    // in the handle, which stays at one address while its pointer is moved on.
    zip_source_t* source
        = zip_source_buffer_create(handle->data.constData(), static_cast<zip_uint64_t>(handle->data.size()), 0, &error);
    if (!source)
        throw ZipError::taking(&error);
    handle->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!handle->archive) {
        // A failed open leaves the source with the caller; after a successful one it belongs to
        // the archive.
        zip_source_free(source);
        throw ZipError::taking(&error);
    }
    zip_error_fini(&error);
    return ZipArchive(std::move(handle));
}

ZipArchive ZipArchive::fromFile(const QString& path)
{
    // A FIFO or a device in the archive's place is refused, not waited on; the archive is read from
    // the very file looked at.
    RegularFile file(path, maximumArchiveBytes);
    auto handle = std::make_unique<Handle>();
    handle->path = path;
    int code = 0;
    handle->archive = zip_fdopen(file.descriptor(), 0, &code);
    if (!handle->archive)
        throw errorFromCode(code);
    // This comes after the check because zip_fdopen takes the descriptor over only when it
    // succeeds.
    file.release(); // the archive's now
    return ZipArchive(std::move(handle));
}

void ZipArchive::readEntries()
{
    zip_t* archive = m_handle->archive;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    m_entries.reserve(count);
    QHash<qint64, QByteArray> namesWithNul;
    if (m_handle->path.isEmpty()) {
        const QByteArray& data = m_handle->data;
        namesWithNul = rawNamesWithNul(
            data.size(), count, [&](qint64 offset, qint64 length) { return data.mid(offset, length); });
    } else {
        try {
            RegularFile file(m_handle->path, maximumArchiveBytes);
            namesWithNul = rawNamesWithNul(file.size(), count, [&](qint64 offset, qint64 length) {
                QByteArray bytes(length, Qt::Uninitialized);
                // Empty bytes after a failed seek make rawNamesWithNul give up; a short read is
                // cut to what arrived, so that uninitialized bytes are not parsed.
                if (::lseek(file.descriptor(), offset, SEEK_SET) != offset)
                    return QByteArray();
                bytes.truncate(file.read(bytes.data(), length));
                return bytes;
            });
        } catch (const AppError&) {
            // The names stay as libzip reads them.
        }
    }
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto unsignedIndex = static_cast<zip_uint64_t>(index);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, unsignedIndex, 0, &stat) != 0)
            throw ZipError::from(zip_get_error(archive));
        const char* name = zip_get_name(archive, unsignedIndex, ZIP_FL_ENC_GUESS);
        if (!name)
            throw ZipError::from(zip_get_error(archive));
        Entry entry;
        entry.index = index;
        // A byte array knows its length, so fromUtf8 keeps the NUL in the path; from a plain char
        // pointer it would stop there.
        entry.path
            = namesWithNul.contains(index) ? QString::fromUtf8(namesWithNul.value(index)) : QString::fromUtf8(name);
        entry.type = entryType(archive, unsignedIndex, name);
        // 0 also stands for a size libzip does not know.
        entry.declaredSize = (stat.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(stat.size) : 0;
        m_entries.append(entry);
    }
}

std::optional<ZipArchive::Entry> ZipArchive::entry(const QString& path) const
{
    // Paths are compared exactly, and of several entries with the same path the first in archive
    // order is found.
    for (const Entry& entry : m_entries) {
        if (entry.path == path)
            return entry;
    }
    return std::nullopt;
}

void ZipArchive::extract(const Entry& entry, const std::function<void(QByteArrayView)>& consumer) const
{
    struct FileCloser {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };
    // The owner closes the entry on every way out, also when the consumer throws.
    std::unique_ptr<zip_file_t, FileCloser> file(
        zip_fopen_index(m_handle->archive, static_cast<zip_uint64_t>(entry.index), 0));
    if (!file)
        throw ZipError::from(zip_get_error(m_handle->archive));
    char buffer[pieceSize];
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), buffer, sizeof buffer);
        // An error can come after pieces have been handed over, so what a consumer has gathered is
        // complete only once extract returns.
        if (read < 0)
            throw ZipError::from(zip_file_get_error(file.get()));
        if (read == 0)
            return;
        // The view points into the buffer that the next read overwrites, so a consumer must copy
        // the bytes it keeps. For an empty entry the consumer is not called.
        consumer(QByteArrayView(buffer, static_cast<qsizetype>(read)));
    }
}

} // namespace lectoria
