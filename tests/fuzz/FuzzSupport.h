#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace lectoria::fuzz {

// A copy, so reads past the input's end land outside the allocation.
inline QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A property of a decoded input that must hold; a broken one is reported like a crash.
inline void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz property broken: %s\n", what);
        std::abort();
    }
}

// Separates the parts of one input for harnesses that take several documents at once.
inline constexpr char partSeparator[] = "\n|||part|||\n";

// The input cut at the part separator into at most `maxParts` pieces (the last keeps the rest).
inline QList<QByteArray> splitParts(const QByteArray& input, qsizetype maxParts)
{
    QList<QByteArray> parts;
    const qsizetype separatorLength = qsizetype(sizeof partSeparator - 1);
    qsizetype from = 0;
    for (qsizetype at; parts.size() + 1 < maxParts && (at = input.indexOf(partSeparator, from)) >= 0;
         from = at + separatorLength)
        parts.append(input.mid(from, at - from));
    parts.append(input.mid(from));
    return parts;
}

// The input after its first byte, or, when that byte is odd, its parts (cut as by `splitParts`)
// packed by `pack` into a valid archive, so mutations reach the markup rather than failing the
// checksums. `size` is at least 1.
template <typename Pack> QByteArray wholeOrPacked(const uint8_t* data, size_t size, qsizetype maxParts, Pack pack)
{
    const QByteArray input = bytesOf(data + 1, size - 1);
    if (data[0] & 1)
        return pack(splitParts(input, maxParts));
    return input;
}

// A 1×1 PNG, for packages that refer to an image.
inline constexpr char tinyPNG[]
    = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// One private folder for the whole run, removed at exit.
inline const QDir& scratchFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lectoria-fuzz-XXXXXX"));
    require(folder.isValid(), "scratch folder created");
    static const QDir dir(folder.path());
    return dir;
}

} // namespace lectoria::fuzz
