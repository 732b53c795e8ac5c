/*
 * Builds a ZIP archive in memory. The add methods compress the content where asked, work out its
 * true checksum and size, let the caller's values replace them, and end in addCompressed. That
 * appends the local header and data to the body and remembers the same fields, which finish later
 * writes again as the central directory. Only the header fields can differ from the content; the
 * compressed size and offsets are measured from the bytes written.
 */
#include "RawZipWriter.h"

#include <QtEndian>

#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace lectoria::test {

namespace {

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

constexpr quint16 versionNeeded = 20;
constexpr quint16 utf8Flag = 0x0800;
// The hour sits above bit 11, so 12 << 11 is 0x6000. A fixed time keeps the clock out of the
// archive's bytes.
constexpr quint16 dosTime = 0x6000; // 12:00:00
constexpr quint16 dosDate = 0x5821; // 2024-01-01

// The Unix mode goes in the high 16 bits; 0x10 is the DOS directory flag. The constants are
// unsigned because the link mode shifted by 16 does not fit a signed int.
quint32 unixAttributes(RawZipWriter::Kind kind)
{
    switch (kind) {
    case RawZipWriter::Kind::directory:
        return (040755u << 16) | 0x10u;
    case RawZipWriter::Kind::symbolicLink:
        return 0120777u << 16;
    case RawZipWriter::Kind::file:
        break;
    }
    return 0100644u << 16;
}

// Raw deflate of `size` bytes produced by `fill`, streamed through one small buffer.
template <typename Fill> QByteArray deflateStream(qint64 size, Fill fill)
{
    z_stream stream {};
    // Negative window bits give raw deflate without zlib's header and checksum, which is what ZIP
    // method 8 holds.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    QByteArray input(1 << 20, '\0');
    QByteArray buffer(1 << 16, '\0');
    qint64 done = 0;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 take = std::min<qint64>(input.size(), size - done);
        // `fill` must put `take` bytes at the start of `input`, namely those at offset `done` of
        // the content. Pieces come in order without gaps, and the data pointer is read only
        // afterwards, as `fill` may change the array.
        fill(input, done, take);
        done += take;
        flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(take);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

} // namespace

void RawZipWriter::add(const Entry& entry)
{
    // Taken over the uncompressed data, as ZIP requires. With five bytes of data and a
    // `declaredSize` of 3, the header says 3 but all five bytes are stored.
    const quint32 trueCrc
        = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.constData()), entry.data.size()));
    const QByteArray compressed = entry.deflate
        ? deflateStream(entry.data.size(),
            [&](QByteArray& input, qint64 from, qint64 take) { input.replace(0, take, entry.data.mid(from, take)); })
        : entry.data;
    addCompressed(entry.name, entry.kind, compressed, entry.deflate ? 8 : 0, entry.crc.value_or(trueCrc),
        entry.declaredSize.value_or(static_cast<quint32>(entry.data.size())));
}

void RawZipWriter::addZeros(const QByteArray& name, qint64 size, std::optional<quint32> declaredSize)
{
    addRepeated(name, {}, QByteArray(1, '\0'), size, {}, declaredSize);
}

void RawZipWriter::addRepeated(const QByteArray& name, const QByteArray& head, const QByteArray& unit, qint64 count,
    const QByteArray& tail, std::optional<quint32> declaredSize)
{
    const qint64 body = unit.size() * count;
    // `unit` must not be empty, since its size is a divisor below. A 10-byte unit is repeated 6553
    // + 1 times; the spare copy leaves plenty to copy even from an offset inside the first unit.
    const qint64 size = head.size() + body + tail.size();
    // Whole units up to 64 KiB, copied from at the offset a piece starts with.
    const QByteArray units = unit.repeated(std::max<qsizetype>(1, (1 << 16) / unit.size()) + 1);
    uLong crc = crc32(0, nullptr, 0);
    const QByteArray compressed = deflateStream(size, [&](QByteArray& input, qint64 from, qint64 take) {
        char* out = input.data();
        for (qint64 at = from; at < from + take;) {
            qint64 length = 0;
            if (at < head.size()) {
                length = std::min<qint64>(head.size() - at, from + take - at);
                memcpy(out, head.constData() + at, size_t(length));
            } else if (at < head.size() + body) {
                // A piece can start inside a unit: with a 3-byte head and the unit `ab`, position
                // 6 gives (6 - 3) % 2 = 1, so copying starts at `b`.
                const qint64 offset = (at - head.size()) % unit.size();
                length = std::min({ qint64(units.size()) - offset, head.size() + body - at, from + take - at });
                memcpy(out, units.constData() + offset, size_t(length));
            } else {
                length = std::min<qint64>(size - at, from + take - at);
                memcpy(out, tail.constData() + (at - head.size() - body), size_t(length));
            }
            out += length;
            at += length;
        }
        // The checksum runs along with the pieces, so it is complete only once deflateStream has
        // returned.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(input.constData()), static_cast<uInt>(take));
    });
    addCompressed(
        name, Kind::file, compressed, 8, static_cast<quint32>(crc), declaredSize.value_or(static_cast<quint32>(size)));
}

// Field order and widths are fixed by the format: 26 bytes, written after whatever each header
// puts first.
void RawZipWriter::putSharedFields(QByteArray& out, const Written& entry)
{
    put16(out, versionNeeded);
    put16(out, utf8Flag);
    put16(out, entry.method);
    put16(out, dosTime);
    put16(out, dosDate);
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.declaredSize);
    put16(out, static_cast<quint16>(entry.name.size()));
    put16(out, 0);
}

void RawZipWriter::addCompressed(
    const QByteArray& name, Kind kind, const QByteArray& compressed, quint16 method, quint32 crc, quint32 declaredSize)
{
    // The offset is the body's size before the header goes in. A stored 3-byte file named `a`
    // takes 30 + 1 + 3 bytes, so the entry after it starts 34 bytes later.
    const Written written { name, method, crc, static_cast<quint32>(compressed.size()), declaredSize,
        unixAttributes(kind), static_cast<quint32>(m_body.size()) };
    put32(m_body, 0x04034b50);
    putSharedFields(m_body, written);
    m_body.append(name);
    m_body.append(compressed);
    m_central.append(written);
}

// Works on a copy of the body, so entries can still be added afterwards and finish called again.
// Without entries the result is just the 22-byte end record.
QByteArray RawZipWriter::finish() const
{
    QByteArray out = m_body;
    const quint32 directoryOffset = static_cast<quint32>(out.size());
    for (const Written& entry : m_central) {
        put32(out, 0x02014b50);
        put16(out, (3 << 8) | versionNeeded); // made by Unix, so the mode bits count
        putSharedFields(out, entry);
        // Comment length, disk number and internal attributes, all zero.
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, entry.externalAttributes);
        put32(out, entry.offset);
        out.append(entry.name);
    }
    const quint32 directorySize = static_cast<quint32>(out.size()) - directoryOffset;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entries on this disk, then in the whole archive; equal, as there is one disk.
    put16(out, static_cast<quint16>(m_central.size()));
    put16(out, static_cast<quint16>(m_central.size()));
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

} // namespace lectoria::test
