/*
 * Aligns two key lists in three stretches: the common head and tail pair directly, and the
 * differing middle goes through a forward search that keeps, for each diagonal k = x - y, the
 * furthest x reached with d edits. A walk back through the saved rounds then recovers the matched
 * positions. Pairs are emitted in ascending order on both sides.
 */
#include "documents/word/KeyAlignment.h"

namespace lectoria {

std::optional<std::vector<std::pair<qsizetype, qsizetype>>> alignKeys(
    const QStringList& from, const QStringList& to, qsizetype maximumEdits)
{
    // The snapshots grow with the square of the edits, so the bound also bounds memory.
    std::vector<std::pair<qsizetype, qsizetype>> pairs;
    // Common ends pair up directly and keep the search small.
    qsizetype head = 0;
    while (head < from.size() && head < to.size() && from[head] == to[head]) {
        pairs.emplace_back(head, head);
        ++head;
    }
    // Counting the tail only within what the head left keeps a key from pairing twice: for [a] and
    // [a, a] the head takes one and the tail stays 0.
    qsizetype tail = 0;
    while (tail < from.size() - head && tail < to.size() - head
        && from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;
    const qsizetype n = from.size() - head - tail;
    const qsizetype m = to.size() - head - tail;
    const auto a = [&](qsizetype i) -> const QString& { return from[head + i]; };
    const auto b = [&](qsizetype j) -> const QString& { return to[head + j]; };

    if (n > 0 || m > 0) {
        const qsizetype limit = std::min(n + m, maximumEdits);
        // The difference in length is the least number of edits possible, so a larger one ends the
        // work before anything is allocated.
        if (n + m > maximumEdits && std::abs(n - m) > maximumEdits)
            return std::nullopt;
        // Shifts k into a valid index with a spare slot at each end for the k - 1 and k + 1 reads:
        // limit 2 gives offset 3, and k from -2 to 2 uses slots 1 to 5 of 7.
        const qsizetype offset = limit + 1;
        std::vector<qsizetype> v(size_t(2 * limit + 3), 0);
        // trace[d] holds v for k in [-d, d] after round d.
        std::vector<std::vector<qsizetype>> trace;
        qsizetype found = -1;
        for (qsizetype d = 0; d <= limit && found < 0; ++d) {
            // Steps of two touch one parity per round, so the neighbours still hold the previous
            // round's values while v is overwritten in place.
            for (qsizetype k = -d; k <= d; k += 2) {
                qsizetype x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                    ? v[size_t(offset + k + 1)]
                    : v[size_t(offset + k - 1)] + 1;
                qsizetype y = x - k;
                while (x < n && y < m && a(x) == b(y)) {
                    ++x;
                    ++y;
                }
                v[size_t(offset + k)] = x;
                if (x >= n && y >= m) {
                    found = d;
                    break;
                }
            }
            trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        }
        if (found < 0)
            return std::nullopt;
        std::vector<std::pair<qsizetype, qsizetype>> middle;
        qsizetype x = n;
        qsizetype y = m;
        for (qsizetype d = found; d > 0; --d) {
            const std::vector<qsizetype>& before = trace[size_t(d - 1)];
            const auto at = [&](qsizetype k) { return before[size_t(k + d - 1)]; };
            const qsizetype k = x - y;
            // Must repeat the forward choice exactly, or the walk would leave the path that was
            // found.
            const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
            const qsizetype previousK = down ? k + 1 : k - 1;
            const qsizetype previousX = at(previousK);
            const qsizetype moveEndX = down ? previousX : previousX + 1;
            while (x > moveEndX) {
                --x;
                --y;
                middle.emplace_back(x, y);
            }
            x = previousX;
            y = previousX - previousK;
        }
        while (x > 0 && y > 0) {
            --x;
            --y;
            middle.emplace_back(x, y);
        }
        // The walk collected the pairs from the end, hence the reversal; adding head restores
        // positions in the full lists.
        for (auto it = middle.rbegin(); it != middle.rend(); ++it)
            pairs.emplace_back(head + it->first, head + it->second);
    }
    // For [p, a, q] and [p, b, a, q] the tail is 2, giving (1, 2) and (2, 3) after the head's (0,
    // 0).
    for (qsizetype i = 0; i < tail; ++i)
        pairs.emplace_back(from.size() - tail + i, to.size() - tail + i);
    return pairs;
}

} // namespace lectoria
