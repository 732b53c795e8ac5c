#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace lectoria::test {

// Writes ZIP archives byte by byte, including ones no honest writer makes: sizes and checksums
// that lie, names made of any bytes (NUL, backslash, "..", absolute), symbolic links, and deflate
// streams that inflate far past what they declare. Central directory and local headers always agree.
class RawZipWriter {
public:
    enum class Kind { file, directory, symbolicLink };

    struct Entry {
        QByteArray name;
        QByteArray data; // the uncompressed content (a link's target for symbolic links)
        Kind kind = Kind::file;
        bool deflate = false;
        std::optional<quint32> declaredSize; // the uncompressed size written; the true size when absent
        std::optional<quint32> crc; // the checksum written; the true one when absent
    };

    void add(const Entry& entry);
    void addFile(const QByteArray& name, const QByteArray& data) { add(entry(name, data)); }
    void addDirectory(const QByteArray& name) { add(entry(name, {}, Kind::directory)); }
    static Entry entry(const QByteArray& name, const QByteArray& data, Kind kind = Kind::file)
    {
        Entry made;
        made.name = name;
        made.data = data;
        made.kind = kind;
        return made;
    }
    // A deflated entry of `size` zero bytes, compressed piece by piece so that even a bomb of
    // hundreds of megabytes costs little memory; `declaredSize` may lie about it.
    void addZeros(const QByteArray& name, qint64 size, std::optional<quint32> declaredSize = std::nullopt);
    // A deflated entry of `head`, `count` copies of `unit` (not empty) and `tail`, made and compressed
    // piece by piece like addZeros.
    void addRepeated(const QByteArray& name, const QByteArray& head, const QByteArray& unit, qint64 count,
        const QByteArray& tail = {}, std::optional<quint32> declaredSize = std::nullopt);

    qsizetype count() const { return m_central.size(); }
    // The archive: local entries, central directory, end record.
    QByteArray finish() const;

private:
    struct Written {
        QByteArray name;
        quint16 method;
        quint32 crc;
        quint32 compressedSize;
        quint32 declaredSize;
        quint32 externalAttributes;
        quint32 offset;
    };
    // The fields a local header and its central directory record share, from the version needed
    // to the (empty) extra field's length.
    static void putSharedFields(QByteArray& out, const Written& entry);
    void addCompressed(const QByteArray& name, Kind kind, const QByteArray& compressed, quint16 method, quint32 crc,
        quint32 declaredSize);

    QByteArray m_body;
    QList<Written> m_central;
};

} // namespace lectoria::test
