/*
 * Provides a range as a plain value that compares and hashes by both ends, so that it can serve as
 * a QHash key.
 */
#pragma once

#include <QHashFunctions>
#include <QtGlobal>

namespace lectoria {

// A half-open range of UTF-16 offsets.
struct OffsetRange {
    qint64 start = 0;
    qint64 end = 0;

    qint64 length() const { return end - start; }
    // A reversed range is empty too, though its length is negative: 5 to 3 gives -2.
    bool isEmpty() const { return end <= start; }
    bool contains(qint64 offset) const { return offset >= start && offset < end; }

    bool operator==(const OffsetRange&) const = default;
};

inline size_t qHash(const OffsetRange& range, size_t seed = 0) noexcept
{
    return qHashMulti(seed, range.start, range.end);
}

} // namespace lectoria
