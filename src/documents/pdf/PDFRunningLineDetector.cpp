/*
 * Marks lines as running headers or footers by comparing the candidates at the edges of each page
 * with those of nearby pages. detect() works in two passes over the same runs of pages: the first
 * fills one candidate list per page, the second compares them. The first pass must be complete
 * before the second starts, because a page near the end of a run reads lists that another run
 * filled. Each run writes only to its own slots, so the passes need no lock, and the results are
 * merged afterwards on the calling thread. examples() takes such a result and picks a text to
 * show, grouping lines by the same normalized key.
 */
#include "documents/pdf/PDFRunningLineDetector.h"

#include "base/GraphemeBreaks.h"
#include "base/Unicode.h"
#include "documents/pdf/PDFCharacters.h"

#include <QThread>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>

namespace lectoria::PDFRunningLineDetector {

namespace {

QString lineText(const PDFLayout::Page& page, const PDFLayout::Line& line)
{
    return page.text.mid(line.range.lower, line.range.length());
}

// Covers more than the decimal digits: fractions, superscript digits and Roman numeral characters
// have a numeric type too. A page number typed in Latin letters, such as "iv", does not count and
// stays in the key as letters.
bool isNumeric(char32_t scalar)
{
    return u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// NaN sorts as the lowest, so a damaged height can never break the ordering.
double sortableMidY(const QRectF& bounds)
{
    const double mid = midY(bounds);
    // In the descending sort such a line lands at the bottom of its page. It can still become a
    // footer candidate, but matches() then compares a NaN distance, which is false, so it is not
    // marked.
    return std::isnan(mid) ? -INFINITY : mid;
}

// The fewest pages worth a run of their own: 127 pages give 127 / 64 = 1 run on the calling
// thread, 128 pages can give 2.
constexpr qint64 pagesPerRun = 64;

bool matches(const Candidate& c, const Candidate& d)
{
    return std::abs(midY(c.bounds) - midY(d.bounds)) <= std::max(c.bounds.height(), d.bounds.height())
        && isSimilar(c.key, d.key);
}

} // namespace

// Goes by grapheme and judges each by its first scalar, so combining marks stay with their base.
// "Page 12" and "Page 347" both become "page #", which lets lines that differ only in their number
// match; "1.5" becomes "#.#".
QString normalizedKey(const QString& text)
{
    const QString lower = unicode::lowercased(text);
    const GraphemeBreaks breaks(lower);
    QString key;
    key.reserve(lower.size());
    bool previousWasNumeric = false;
    // Starts as true so that leading white space emits nothing.
    bool lastEmittedSpace = true;
    for (qsizetype c = 0; c < breaks.count(); ++c) {
        const QStringView character = QStringView(lower).mid(breaks.offset(c), breaks.length(c));
        const char32_t scalar = unicode::firstScalar(character);
        const bool numeric = isNumeric(scalar);
        if (numeric) {
            if (!previousWasNumeric)
                key += u'#';
            lastEmittedSpace = false;
        } else if (unicode::isWhiteSpace(scalar)) {
            if (!lastEmittedSpace)
                key += u' ';
            lastEmittedSpace = true;
        } else {
            key += character;
            lastEmittedSpace = false;
        }
        previousWasNumeric = numeric;
    }
    // The loop can leave one space at the end. Text of white space alone ends up as an empty key,
    // which candidates() drops.
    qsizetype start = 0;
    qsizetype end = key.size();
    while (start < end && pdfcharacters::isSpaceOrTab(key.at(start).unicode()))
        ++start;
    while (end > start && pdfcharacters::isSpaceOrTab(key.at(end - 1).unicode()))
        --end;
    return key.mid(start, end - start);
}

bool isSimilar(const QString& a, const QString& b)
{
    // Lengths are in UTF-16 units. 10 units allow 1 edit and 11 allow 2; up to 5 units allow none,
    // so short keys such as "#" must be equal.
    const qsizetype maxLength = std::max(a.size(), b.size());
    // The double just below 0.2 (1 − 0.8 in double arithmetic), so multiples of 5 get one edit less.
    const auto limit = static_cast<qsizetype>(static_cast<double>(maxLength) * 0.19999999999999996);
    // The difference in length is the least number of edits possible. Passing this test also means
    // that the last row's band reaches column n, so the final cell read below is a computed one.
    if (std::abs(a.size() - b.size()) > limit)
        return false;
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    if (a == b)
        return true; // the same running line again, as on most pages
    // The edit distance, within a band of `limit` cells beside the diagonal: a cell further off it is
    // more than `limit` edits away, and `beyond` stands for any such count.
    const qsizetype n = b.size();
    const qsizetype beyond = limit + 1;
    std::vector<qsizetype> previous(static_cast<size_t>(n + 1), beyond);
    std::vector<qsizetype> current(previous.size(), beyond);
    // Row 0: building the first j units of b from nothing takes j insertions. Cells past the limit
    // keep `beyond`.
    for (qsizetype j = 0; j <= std::min(n, limit); ++j)
        previous[static_cast<size_t>(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        const qsizetype from = std::max<qsizetype>(1, i - limit);
        const qsizetype to = std::min(n, i + limit);
        // The cell left of the band must be set, as the vectors are reused and it would otherwise
        // hold a value from an earlier row. In column 0 it is the cost of i deletions.
        current[static_cast<size_t>(from - 1)] = from == 1 ? i : beyond;
        qsizetype rowMinimum = current[static_cast<size_t>(from - 1)];
        for (qsizetype j = from; j <= to; ++j) {
            const qsizetype substitution = previous[static_cast<size_t>(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            const qsizetype value = std::min(
                { previous[static_cast<size_t>(j)] + 1, current[static_cast<size_t>(j - 1)] + 1, substitution });
            current[static_cast<size_t>(j)] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (to < n)
            current[static_cast<size_t>(to + 1)] = beyond; // read by the next row, one cell further on
        // Later rows only add to the values of this one, so the distance can no longer come back
        // within the limit.
        if (rowMinimum > limit)
            return false;
        // After the last swap `previous` holds the final row.
        std::swap(previous, current);
    }
    return previous.back() <= limit;
}

PageCandidates candidates(qint64 pageIndex, const std::vector<PDFLayout::Page>& pages)
{
    const PDFLayout::Page& page = pages[static_cast<size_t>(pageIndex)];
    std::vector<size_t> order(page.lines.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices rather than lines, so a candidate keeps its line's index in the page. A larger
    // middle is higher on the page and comes first.
    std::stable_sort(order.begin(), order.end(),
        [&](size_t x, size_t y) { return sortableMidY(page.lines[x].bounds) > sortableMidY(page.lines[y].bounds); });
    const auto makeCandidates = [&](auto begin, auto end) {
        std::vector<Candidate> list;
        for (auto it = begin; it != end; ++it) {
            const PDFLayout::Line& line = page.lines[*it];
            QString key = normalizedKey(lineText(page, line));
            if (!key.isEmpty())
                list.push_back({ static_cast<qint64>(*it), line.bounds, std::move(key) });
        }
        return list;
    };
    // The edges are cut before empty keys are dropped, so a blank line uses up a place and no
    // fourth line replaces it. On a page of 4 lines the two lists share the middle 2.
    const size_t edgeCount = std::min<size_t>(3, order.size());
    return { makeCandidates(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(edgeCount)),
        makeCandidates(order.end() - static_cast<std::ptrdiff_t>(edgeCount), order.end()) };
}

std::map<PDFLayout::LineID, PDFPageEdge> detect(const std::vector<PDFLayout::Page>& pages)
{
    const auto n = static_cast<qint64>(pages.size());
    // Each page is looked at on its own, so a book's pages are spread over the extraction's threads
    // in runs of neighbouring pages: on one thread its thousands of pages take a second.
    const qint64 runCount = std::clamp<qint64>(n / pagesPerRun, 1, std::max(1, QThread::idealThreadCount()));
    const auto eachRun = [&](const std::function<void(qint64 run, qint64 first, qint64 end)>& work) {
        if (runCount == 1) {
            work(0, 0, n);
            return;
        }
        // A run ends where the next begins, so no page is missed or done twice: 200 pages in 3
        // runs split at 66 and 133.
        PDFLayout::eachOnExtractionPool(
            runCount, [&](qint64 run) { work(run, n * run / runCount, n * (run + 1) / runCount); });
    };

    std::vector<PageCandidates> all(pages.size());
    eachRun([&](qint64, qint64 first, qint64 end) {
        for (qint64 p = first; p < end; ++p)
            all[static_cast<size_t>(p)] = candidates(p, pages);
    });
    const auto onEdge = [&](qint64 page, PDFPageEdge edge) -> const std::vector<Candidate>& {
        const PageCandidates& c = all[static_cast<size_t>(page)];
        return edge == PDFPageEdge::header ? c.header : c.footer;
    };

    // A line among both the highest and the lowest of a short page runs as a header.
    std::vector<std::vector<std::pair<PDFLayout::LineID, PDFPageEdge>>> found(static_cast<size_t>(runCount));
    eachRun([&](qint64 run, qint64 first, qint64 end) {
        auto& own = found[static_cast<size_t>(run)];
        for (qint64 a = first; a < end; ++a) {
            const size_t pageStart = own.size();
            for (PDFPageEdge edge : allPDFPageEdges) {
                for (const Candidate& c : onEdge(a, edge)) {
                    const PDFLayout::LineID id { a, c.line };
                    // Only this page's entries are searched. A line that found no match as a
                    // header is not among them and is still tried as a footer.
                    if (std::any_of(own.begin() + static_cast<std::ptrdiff_t>(pageStart), own.end(),
                            [&](const auto& entry) { return entry.first == id; }))
                        continue;
                    bool matched = false;
                    // Looking two pages away lets headers that alternate between left and right
                    // pages match.
                    for (qint64 b : { a - 2, a - 1, a + 1, a + 2 }) {
                        if (b < 0 || b >= n)
                            continue;
                        const std::vector<Candidate>& others = onEdge(b, edge);
                        matched = std::any_of(
                            others.begin(), others.end(), [&](const Candidate& d) { return matches(c, d); });
                        if (matched)
                            break;
                    }
                    // Only this page's line is recorded. Its partner gets its own entry when its
                    // page is examined, since the comparison works both ways.
                    if (matched)
                        own.emplace_back(id, edge);
                }
            }
        }
    });
    // No id occurs twice across the runs, so the result does not depend on how many there were.
    std::map<PDFLayout::LineID, PDFPageEdge> result;
    for (const auto& run : found)
        for (const auto& [id, edge] : run)
            result.emplace(id, edge);
    return result;
}

std::map<PDFPageEdge, QString> examples(
    const std::vector<PDFLayout::Page>& pages, const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines)
{
    struct Tally {
        qint64 count = 0;
        PDFLayout::LineID earliest;
    };
    std::map<PDFPageEdge, std::map<QString, Tally>> tallies;
    for (const auto& [id, edge] : runningLines) {
        if (id.page < 0 || id.page >= static_cast<qint64>(pages.size()) || id.line < 0
            || id.line >= static_cast<qint64>(pages[static_cast<size_t>(id.page)].lines.size()))
            continue; // names no line: nothing to show for it
        const PDFLayout::Page& page = pages[static_cast<size_t>(id.page)];
        const QString key = normalizedKey(lineText(page, page.lines[static_cast<size_t>(id.line)]));
        // A new key starts at 0 because the next line counts this occurrence too.
        auto [it, inserted] = tallies[edge].try_emplace(key, Tally { 0, id });
        ++it->second.count;
        if (!inserted)
            it->second.earliest = std::min(it->second.earliest, id);
    }
    std::map<PDFPageEdge, QString> result;
    for (const auto& [edge, keys] : tallies) {
        const std::pair<const QString, Tally>* best = nullptr;
        for (const auto& entry : keys) {
            // The map orders keys by UTF-16 unit, so a tie needs this explicit comparison by code
            // point in composed form.
            if (!best || entry.second.count > best->second.count
                || (entry.second.count == best->second.count
                    && unicode::compareCodePoints(unicode::nfc(entry.first), unicode::nfc(best->first)) < 0))
                best = &entry;
        }
        // `best` is set here: an edge enters `tallies` only together with its first key.
        const PDFLayout::LineID id = best->second.earliest;
        const PDFLayout::Page& page = pages[static_cast<size_t>(id.page)];
        const PDFLayout::Line& line = page.lines[static_cast<size_t>(id.line)];
        const auto [start, end] = pdfcharacters::trimmedRange(page.text, line.range.lower, line.range.upper);
        result[edge] = page.text.mid(start, end - start);
    }
    return result;
}

} // namespace lectoria::PDFRunningLineDetector
