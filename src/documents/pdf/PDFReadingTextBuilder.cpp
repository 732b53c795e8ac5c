/*
 * Joins the lines of laid-out pages into one reading text, with segments that lead each stretch of
 * it back to its page and offset there. A Builder walks the lines in order and keeps the previous
 * one open, because the next line decides whether the two run on, lose a hyphen or part into
 * paragraphs. Long documents are cut into page runs, each with its own Builder on a pool thread,
 * and the pieces are then copied into one result. The hyphen functions at the end make the keys
 * under which the Builder looks up whether a line-end hyphen goes.
 */
#include "documents/pdf/PDFReadingTextBuilder.h"

#include "base/GraphemeBreaks.h"
#include "base/Unicode.h"
#include "documents/pdf/PDFCharacters.h"

#include <QThread>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <optional>

namespace lectoria::PDFReadingTextBuilder {

using namespace pdfcharacters;

namespace {

constexpr char16_t softHyphen = 0x00AD;

// Units left out of the reading text. Tab (0x09) is missing from the ranges and so stays, while
// line feeds and carriage returns are dropped.
bool isInvisible(char16_t unit)
{
    return unit == softHyphen || unit <= 0x08 || (unit >= 0x0A && unit <= 0x1F) || (unit >= 0x7F && unit <= 0x9F);
}

// Scripts written without spaces between words: Thai and Lao, Myanmar, Khmer, CJK and its forms.
bool joinsWithoutSpace(char16_t unit)
{
    // Inclusive ranges tested on one UTF-16 unit. Hangul syllables, from 0xAC00, are not among
    // them, so Korean lines are joined with a space.
    static constexpr std::pair<char16_t, char16_t> ranges[]
        = { { 0x0E00, 0x0EFF }, { 0x1000, 0x109F }, { 0x1780, 0x17FF }, { 0x2E80, 0x2FDF }, { 0x3000, 0x312F },
              { 0x31F0, 0x31FF }, { 0x3400, 0x4DBF }, { 0x4E00, 0x9FFF }, { 0xF900, 0xFAFF }, { 0xFF00, 0xFFEF } };
    return std::any_of(std::begin(ranges), std::end(ranges),
        [unit](const auto& range) { return unit >= range.first && unit <= range.second; });
}

// Marks that may follow the end of a sentence; joins strips them first, so that a line ending in
// `.)` is judged by its full stop.
bool isClosingMark(char16_t unit)
{
    return unit == u'"' || unit == u'\'' || unit == 0x201D || unit == 0x2019 || unit == u')' || unit == u']'
        || unit == 0x00BB;
}

// Decides whether a line at the foot of a page is finished. A colon counts as an end, a comma or
// semicolon does not.
bool endsSentence(char16_t unit)
{
    return unit == u'.' || unit == u'!' || unit == u'?' || unit == 0x2026 || unit == u':';
}

// Cuts matching units from both ends. The result is a view into the same storage, so it must not
// outlive the text; if every unit matches, it is empty.
template <typename Predicate> QStringView trimmed(QStringView text, Predicate predicate)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && predicate(text.at(start).unicode()))
        ++start;
    while (end > start && predicate(text.at(end - 1).unicode()))
        --end;
    return text.mid(start, end - start);
}

// Judges a whole grapheme by its first code point, so a letter with combining marks after it still
// counts as a letter.
bool isAlphabetic(QStringView character)
{
    return u_hasBinaryProperty(static_cast<UChar32>(unicode::firstScalar(character)), UCHAR_ALPHABETIC);
}

// The empty space between two lines in line heights, when the pair says something about line spacing.
std::optional<double> gapRatio(const QRectF& a, const QRectF& b)
{
    const double maxHeight = std::max(a.height(), b.height());
    // Written as a negation so that a NaN height is refused along with zero and negative ones.
    if (!(maxHeight > 0) || !std::isfinite(maxHeight))
        return std::nullopt;
    // The second line must lie lower (y grows upward), differ in height by at most half the taller
    // one and overlap the first horizontally. This leaves out jumps to another column and heading
    // beside body text; NaN fails each test too.
    if (!(midY(a) > midY(b)) || !(std::abs(a.height() - b.height()) <= 0.5 * maxHeight)
        || !(maxX(a) > minX(b) && maxX(b) > minX(a)))
        return std::nullopt;
    // For lines spanning y 700 to 712 and 686 to 698 this is (700 - 698) / 12, about 0.17.
    // Overlapping lines give a negative ratio, which is kept.
    const double ratio = (minY(a) - maxY(b)) / maxHeight;
    if (!std::isfinite(ratio))
        return std::nullopt;
    return ratio;
}

// One build of the pages from `first` to `end`: the growing text and segments, and the previous line
// whose end may still change. A build that does not start at the first page takes up the previous
// line as the whole build would have it there, and takes the text before its pages as not empty
// (`leadingBreak` says when that put a paragraph break at its start); one that does not reach the
// last page leaves its last line's held hyphen to the next.
class Builder {
public:
    // Keeps references to its arguments, so they must outlive the Builder.
    Builder(const std::vector<PDFLayout::Page>& pages, const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines,
        const std::map<QString, bool>& lineEndHyphens, const std::set<PDFPageEdge>& readEdges, double maximumGap)
        : m_pages(pages)
        , m_runningLines(runningLines)
        , m_lineEndHyphens(lineEndHyphens)
        , m_readEdges(readEdges)
        , m_maximumGap(maximumGap)
    {
    }

    // Builds pages [first, end). The text and segments are moved out at the end, so a Builder
    // serves for one run.
    PDFReadingText run(size_t first, size_t end)
    {
        if (first > 0) {
            takeUpPreviousLine(first);
            m_textBefore = true;
        }
        // The reading text holds the lines' text and at most one more unit per line: no growth by
        // doubling, which a book's text would pay for twice over.
        qsizetype capacity = 0;
        for (size_t p = first; p < end; ++p)
            capacity += m_pages[p].text.size() + static_cast<qsizetype>(m_pages[p].lines.size());
        m_text.reserve(capacity + 2);
        for (size_t p = first; p < end; ++p) {
            const PDFLayout::Page& page = m_pages[p];
            for (size_t l = 0; l < page.lines.size(); ++l)
                addLine(static_cast<qint64>(p), static_cast<qint64>(l));
        }
        // Before the last page the held hyphen is left alone: the next run finds the same line
        // through takeUpPreviousLine and settles it. Writing it here as well would put it in the
        // text twice.
        if (end == m_pages.size())
            flushPrevious();
        return { std::move(m_text), PDFTextMap(std::move(m_segments)) };
    }

    // Meaningful once run has returned.
    bool leadingBreak() const { return m_leadingBreak; }

private:
    // A hyphen not yet written, by its offset in the page's text. A soft one is dropped whatever
    // follows, since appendPageRange skips it as invisible.
    struct Hyphen {
        qint64 location = 0;
        bool isSoft = false;
    };

    // The last line added. Its text, apart from the held hyphen, is already in the output; the
    // view points into the page's own string.
    struct Previous {
        qint64 page = 0;
        QRectF bounds;
        QStringView text; // trimmed, with its held-back hyphen
        std::optional<Hyphen> hyphen;
    };

    // The previous line the build holds once the pages before `first` are done: the last line
    // that changes it, a read running line leaving none.
    void takeUpPreviousLine(size_t first)
    {
        // Walks backward from page first - 1; testing before the decrement keeps the unsigned
        // index from wrapping at zero.
        for (size_t p = first; p-- > 0;) {
            const PDFLayout::Page& page = m_pages[p];
            for (size_t l = page.lines.size(); l-- > 0;) {
                const PDFLayout::Line& line = page.lines[l];
                const auto [start, end] = trimmedRange(page.text, line.range.lower, line.range.upper);
                if (start >= end)
                    continue;
                const auto pageIndex = static_cast<qint64>(p);
                if (const auto running = m_runningLines.find({ pageIndex, static_cast<qint64>(l) });
                    running != m_runningLines.end()) {
                    // Mirrors addLine: a running line that is read closes the paragraph and leaves
                    // no previous line, one that is not read is passed over.
                    if (m_readEdges.contains(running->second))
                        return;
                    continue;
                }
                const QStringView current = QStringView(page.text).mid(start, end - start);
                m_previous = Previous { pageIndex, line.bounds, current, heldHyphen(current, end) };
                return;
            }
        }
    }

    // The hyphen a line ends in after a letter, held back until the next line says whether it stays.
    static std::optional<Hyphen> heldHyphen(QStringView current, qsizetype end)
    {
        // Needs a non-empty line, which both callers have checked. For `exam-` at page offsets 40
        // to 45 the hyphen's location is 44.
        const char16_t last = current.back().unicode();
        if (current.size() >= 2 && (isLineEndHyphen(last) || last == softHyphen)
            && isLetter(current.at(current.size() - 2).unicode()))
            return Hyphen { end - 1, last == softHyphen };
        return std::nullopt;
    }

    // Settles how the previous line ends, then appends this one without its held hyphen. Lines
    // that are blank after trimming change nothing.
    void addLine(qint64 pageIndex, qint64 lineIndex)
    {
        const PDFLayout::Page& page = m_pages[static_cast<size_t>(pageIndex)];
        const PDFLayout::Line& line = page.lines[static_cast<size_t>(lineIndex)];
        const auto [start, end] = trimmedRange(page.text, line.range.lower, line.range.upper);
        if (start >= end)
            return;

        // An unread running line leaves m_previous as it is, so a paragraph cut by a page footer
        // can go on after it. A read one becomes a paragraph of its own, and with m_previous
        // cleared the next line opens another.
        if (const auto running = m_runningLines.find({ pageIndex, lineIndex }); running != m_runningLines.end()) {
            if (m_readEdges.contains(running->second)) {
                flushPrevious();
                appendParagraphBreak();
                appendPageRange(pageIndex, start, end);
            }
            return;
        }

        const QStringView current = QStringView(page.text).mid(start, end - start);
        if (!m_previous) {
            appendParagraphBreak();
        } else if (!joins(pageIndex, line.bounds)) {
            flushPrevious();
            appendParagraphBreak();
        } else if (!m_previous->hyphen) {
            // The space is left out when both sides of the join are in such a script; a Chinese
            // line followed by a Latin word still gets one. This has to be worked out before
            // m_previous is reset.
            const bool space = !(
                joinsWithoutSpace(m_previous->text.back().unicode()) && joinsWithoutSpace(current.front().unicode()));
            m_previous.reset();
            if (space)
                m_text += u' ';
        } else {
            const Hyphen hyphen = *m_previous->hyphen;
            if (!hyphen.isSoft) {
                const auto decision = m_lineEndHyphens.find(hyphenKey(m_previous->text.toString(), current.toString()));
                // The hyphen goes only on a decision of true: `exam-` and `ple` become `example`.
                // With false or no entry it stays, so `well-` and `known` become `well-known`. No
                // space is added either way.
                if (decision == m_lineEndHyphens.end() || !decision->second)
                    appendPageRange(m_previous->page, hyphen.location, hyphen.location + 1);
            }
            m_previous.reset();
        }

        const std::optional<Hyphen> held = heldHyphen(current, end);
        appendPageRange(pageIndex, start, held ? end - 1 : end);
        m_previous = Previous { pageIndex, line.bounds, current, held };
    }

    // Whether a line continues the paragraph of m_previous, which must be set.
    bool joins(qint64 pageIndex, const QRectF& bounds) const
    {
        // Positions on different pages can't be compared, so the text decides: the paragraph goes
        // on unless the earlier line ends a sentence or has nothing but spaces and closing marks.
        if (m_previous->page != pageIndex) {
            const QStringView text = trimmed(trimmed(m_previous->text, isSpaceOrTab), isClosingMark);
            return !text.isEmpty() && !endsSentence(text.back().unicode());
        }
        const QRectF& previous = m_previous->bounds;
        const double maxHeight = std::max(previous.height(), bounds.height());
        const double half = 0.5 * maxHeight;
        // On one page the line must be lower, close enough, of similar height and aligned at the
        // left, the right or the middle. With 12-point lines and a maximum gap of 0.7, the space
        // may be up to 8.4 points and each offset up to 6.
        return midY(bounds) < midY(previous) && minY(previous) - maxY(bounds) <= maxHeight * m_maximumGap
            && std::abs(previous.height() - bounds.height()) <= half
            && (std::abs(minX(previous) - minX(bounds)) <= half || std::abs(maxX(previous) - maxX(bounds)) <= half
                || std::abs(midX(previous) - midX(bounds)) <= half);
    }

    // Puts no break at the very start of the document. A later run can't know whether the runs
    // before it produced text, so it writes the break and flags it for buildInRuns to remove if
    // they did not.
    void appendParagraphBreak()
    {
        if (m_text.isEmpty() && !m_textBefore)
            return;
        if (m_text.isEmpty())
            m_leadingBreak = true;
        m_text += u"\n\n";
    }

    // Appends page text [start, end) without its invisible units; each run of visible units is one
    // segment.
    void appendPageRange(qint64 pageIndex, qsizetype start, qsizetype end)
    {
        const QString& text = m_pages[static_cast<size_t>(pageIndex)].text;
        qsizetype i = start;
        while (i < end) {
            while (i < end && isInvisible(text.at(i).unicode()))
                ++i;
            const qsizetype runStart = i;
            while (i < end && !isInvisible(text.at(i).unicode()))
                ++i;
            if (i > runStart) {
                // The segment takes m_text.size() before the text is added. Appending `ab`, a soft
                // hyphen and `cd` from page offset 10 to a text of 100 units gives segments at 100
                // and 102, from page offsets 10 and 13, each 2 long.
                m_segments.push_back({ m_text.size(), pageIndex, runStart, i - runStart });
                m_text += QStringView(text).mid(runStart, i - runStart);
            }
        }
    }

    // Closes the previous line when nothing joins it: its hyphen is then part of the text and is
    // written after all.
    void flushPrevious()
    {
        if (m_previous && m_previous->hyphen)
            appendPageRange(m_previous->page, m_previous->hyphen->location, m_previous->hyphen->location + 1);
        m_previous.reset();
    }

    const std::vector<PDFLayout::Page>& m_pages;
    const std::map<PDFLayout::LineID, PDFPageEdge>& m_runningLines;
    const std::map<QString, bool>& m_lineEndHyphens;
    const std::set<PDFPageEdge>& m_readEdges;
    // Largest space between two lines of a paragraph, in heights of the taller line.
    const double m_maximumGap;
    QString m_text;
    std::vector<PDFTextMap::Segment> m_segments;
    std::optional<Previous> m_previous;
    bool m_textBefore = false;
    bool m_leadingBreak = false;
};

// A long document's pages are built in runs of this many at least, one run per thread at most. Runs
// hold the text twice while it is joined; one thread builds a few hundred pages in some 15 ms.
constexpr qint64 minimumPagesPerRun = 256;

} // namespace

PDFReadingText build(const std::vector<PDFLayout::Page>& pages,
    const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines, const std::map<QString, bool>& lineEndHyphens,
    const std::set<PDFPageEdge>& readEdges)
{
    const auto pageCount = static_cast<qint64>(pages.size());
    const int runs = runCount(pageCount, QThread::idealThreadCount());
    // Rounds up so that no pages are left over: 1000 pages on 8 threads make 3 runs of 334, 334
    // and 332 pages. runCount is at least 1, so the division is defined.
    return buildInRuns(pages, runningLines, lineEndHyphens, readEdges, (pageCount + runs - 1) / runs);
}

int runCount(qint64 pageCount, int threads)
{
    // The division rounds down, so a second run starts at 512 pages. The upper bound is raised to
    // 1 because std::clamp needs it to be no lower than the lower one.
    return static_cast<int>(std::clamp<qint64>(pageCount / minimumPagesPerRun, 1, std::max(1, threads)));
}

PDFReadingText buildInRuns(const std::vector<PDFLayout::Page>& pages,
    const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines, const std::map<QString, bool>& lineEndHyphens,
    const std::set<PDFPageEdge>& readEdges, qint64 pagesPerRun)
{
    // Measured over all pages before they are split, so that each run joins lines by the same
    // limit and the result does not depend on pagesPerRun.
    const double maximumGap = typicalLineGap(pages) + 0.5;
    const auto pageCount = static_cast<qint64>(pages.size());
    const qint64 perRun = std::max<qint64>(pagesPerRun, 1);
    // At least one run even without pages, so an empty document takes the short way below.
    const qint64 runCount = std::max<qint64>((pageCount + perRun - 1) / perRun, 1);
    if (runCount == 1)
        return Builder(pages, runningLines, lineEndHyphens, readEdges, maximumGap).run(0, pages.size());

    struct Run {
        PDFReadingText reading;
        bool leadingBreak = false;
    };
    std::vector<Run> runs(static_cast<size_t>(runCount));
    // Each call works on its own element of runs, so the threads need no lock. The steps between
    // the two passes read all the results, so the first pass must be complete by then.
    const auto eachRun = [&](const std::function<void(Run & run, qint64 index)>& work) {
        PDFLayout::eachOnExtractionPool(runCount, [&](qint64 index) { work(runs[static_cast<size_t>(index)], index); });
    };
    eachRun([&](Run& run, qint64 index) {
        Builder builder(pages, runningLines, lineEndHyphens, readEdges, maximumGap);
        run.reading = builder.run(
            static_cast<size_t>(index * perRun), static_cast<size_t>(std::min(pageCount, (index + 1) * perRun)));
        run.leadingBreak = builder.leadingBreak();
    });

    // Where each run goes; a run's opening break stands only after text.
    std::vector<qsizetype> skipped(runs.size());
    std::vector<qsizetype> at(runs.size() + 1);
    std::vector<size_t> segmentsAt(runs.size() + 1);
    for (size_t r = 0; r < runs.size(); ++r) {
        // Two units are the opening line feeds. With runs of 100 and 52 units, the second starts
        // at 100 and the total is 152; if the first were empty, the second would lose its break
        // and the total would be 50.
        skipped[r] = at[r] == 0 && runs[r].leadingBreak ? 2 : 0;
        at[r + 1] = at[r] + runs[r].reading.text.size() - skipped[r];
        segmentsAt[r + 1] = segmentsAt[r] + runs[r].reading.map.segments().size();
    }
    // Copied into place on the same threads: a book's reading text is megabytes.
    PDFReadingText joined { QString(at.back(), Qt::Uninitialized), {} };
    std::vector<PDFTextMap::Segment>& segments = joined.map.editSegments();
    // Sized before the threads start, so each can write its own range without the vector moving.
    segments.resize(segmentsAt.back());
    // Fetched once here and not in each thread, because QString's non-const data() may detach.
    QChar* const text = joined.text.data();
    eachRun([&](Run& run, qint64 index) {
        const auto r = static_cast<size_t>(index);
        const QStringView piece = QStringView(run.reading.text).mid(skipped[r]);
        std::copy(piece.begin(), piece.end(), text + at[r]);
        // A run's segments count from its own start, skipped break included. A segment at 2 in a
        // run that loses its break and goes to 0 is shifted by -2, to 0.
        const qint64 shift = at[r] - skipped[r];
        const std::vector<PDFTextMap::Segment>& own = run.reading.map.segments();
        std::transform(own.begin(), own.end(), segments.begin() + static_cast<std::ptrdiff_t>(segmentsAt[r]),
            [shift](PDFTextMap::Segment s) {
                // Only the place in the joined text moves; page indices already count from the
                // document's first page.
                s.contentLocation += shift;
                return s;
            });
        // Frees the run's own copy as soon as it is in place, to limit how long the text is held
        // twice.
        run.reading = {};
    });
    return joined;
}

// The median gap between neighbouring lines of a page, so a few wide paragraph gaps hardly move
// it. With no usable pair it is 0, which leaves buildInRuns a limit of 0.5.
double typicalLineGap(const std::vector<PDFLayout::Page>& pages)
{
    std::vector<double> ratios;
    for (const PDFLayout::Page& page : pages)
        for (size_t l = 1; l < page.lines.size(); ++l)
            if (const auto ratio = gapRatio(page.lines[l - 1].bounds, page.lines[l].bounds))
                ratios.push_back(*ratio);
    if (ratios.empty())
        return 0;
    const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
    // Puts just the middle element in its sorted place, which is cheaper than a full sort. For an
    // even count it is the upper of the two middle values.
    std::nth_element(ratios.begin(), middle, ratios.end());
    return *middle;
}

// The letters on both sides of a line-end hyphen, in lower case: `an Exam-` and `ple, then` give
// `exam-ple`. hyphenCandidates and addLine both pass trimmed line text, so a decision made for a
// candidate is found again; a change here affects both.
QString hyphenKey(const QString& previous, const QString& next)
{
    const GraphemeBreaks previousBreaks(previous);
    // Leaves out the last grapheme, taken to be the hyphen; an empty line gives 0.
    const qsizetype remaining = std::max<qsizetype>(previousBreaks.count() - 1, 0);
    qsizetype tailStart = remaining;
    // Goes back to the nearest non-letter, so of `well-be-` only `be` is used.
    while (tailStart > 0
        && isAlphabetic(
            QStringView(previous).mid(previousBreaks.offset(tailStart - 1), previousBreaks.length(tailStart - 1))))
        --tailStart;
    const QStringView tail = QStringView(previous).mid(
        previousBreaks.offset(tailStart), previousBreaks.offset(remaining) - previousBreaks.offset(tailStart));

    const GraphemeBreaks nextBreaks(next);
    qsizetype headEnd = 0;
    while (headEnd < nextBreaks.count()
        && isAlphabetic(QStringView(next).mid(nextBreaks.offset(headEnd), nextBreaks.length(headEnd))))
        ++headEnd;
    const QStringView head = QStringView(next).left(nextBreaks.offset(headEnd));
    // A plain hyphen is put in whichever one ended the line, so different hyphen characters share
    // a key.
    return unicode::lowercased(tail.toString() + u'-' + head.toString());
}

namespace {

// Calls `found` with each pair of lines whose first ends in a hyphen the second may join, in the
// order read, until it returns false.
template <typename Found>
void forEachHyphenPair(const PDFLayout::Page* pages, size_t count,
    const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines, Found&& found)
{
    QStringView previous;
    bool hasPrevious = false;
    for (size_t p = 0; p < count; ++p) {
        const PDFLayout::Page& page = pages[p];
        for (size_t l = 0; l < page.lines.size(); ++l) {
            // Skips running lines whether they are read or not, as the read edges aren't passed
            // in. A pair may therefore span a line that the Builder would stop at.
            if (runningLines.contains({ static_cast<qint64>(p), static_cast<qint64>(l) }))
                continue;
            const auto [start, end] = trimmedRange(page.text, page.lines[l].range.lower, page.lines[l].range.upper);
            if (start >= end)
                continue;
            const QStringView current = QStringView(page.text).mid(start, end - start);
            // The next line must start in lower case: `Smith-` before `Jones` is no candidate, and
            // without an entry addLine keeps the hyphen. The size test guards the look at the unit
            // before the hyphen.
            if (hasPrevious && previous.size() > 1 && isLineEndHyphen(previous.back().unicode())
                && isLetter(previous.at(previous.size() - 2).unicode()) && isLowercaseLetter(current.front().unicode())
                && !found(previous, current))
                return;
            previous = current;
            hasPrevious = true;
        }
    }
}

} // namespace

// Keys for which a decision is of use, each once however often the pair occurs. Line positions
// aren't checked, so some may belong to lines that joins keeps apart.
std::set<QString> hyphenCandidates(
    const std::vector<PDFLayout::Page>& pages, const std::map<PDFLayout::LineID, PDFPageEdge>& runningLines)
{
    std::set<QString> keys;
    forEachHyphenPair(pages.data(), pages.size(), runningLines, [&](QStringView previous, QStringView current) {
        keys.insert(hyphenKey(previous.toString(), current.toString()));
        return true;
    });
    return keys;
}

// Looks at one page alone with no running lines known, so a word broken across to the next page is
// not seen.
bool hasHyphenCandidate(const PDFLayout::Page& page)
{
    bool found = false;
    forEachHyphenPair(&page, 1, {}, [&](QStringView, QStringView) {
        found = true;
        // Returning false ends the search at the first pair.
        return false;
    });
    return found;
}

} // namespace lectoria::PDFReadingTextBuilder
