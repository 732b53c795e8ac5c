#pragma once

#include <QtGlobal>

namespace lectoria {

// A range of UTF-16 offsets: `location` up to, not including, `location + length`.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool contains(qsizetype offset) const { return offset >= location && offset < end(); }
    bool operator==(const TextRange&) const = default;
};

} // namespace lectoria
