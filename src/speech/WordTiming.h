#pragma once

#include "speech/OffsetRange.h"

#include <QByteArray>
#include <QJsonObject>

#include <vector>

namespace lectoria {

// A word's start in its chunk's audio and its UTF-16 range within the chunk's text.
struct WordTiming {
    double time = 0; // seconds
    OffsetRange range;

    bool operator==(const WordTiming&) const = default;

    // {"time": number, "range": [start, end]}.
    QJsonObject toJson() const;
    // Requires both members; reads the first two elements of "range" and refuses an end before the
    // start. Throws DecodingError.
    static WordTiming fromJson(const QJsonValue& value);

    // A compact JSON array, one object per timing, in order.
    static QByteArray encodeList(const std::vector<WordTiming>& timings);
    // Throws DecodingError unless the bytes are a JSON array of timing objects.
    static std::vector<WordTiming> decodeList(const QByteArray& data);
};

size_t qHash(const WordTiming& timing, size_t seed = 0) noexcept;

} // namespace lectoria
