#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace lectoria {

// Pairs two key lists along a shortest edit script of removals and insertions (Myers' algorithm):
// the positions that neither is removed nor inserted pair up in order. Gives none when the lists
// differ by more than `maximumEdits`, so that a huge mismatch costs bounded time and memory.
std::optional<std::vector<std::pair<qsizetype, qsizetype>>> alignKeys(
    const QStringList& from, const QStringList& to, qsizetype maximumEdits = 1000);

} // namespace lectoria
