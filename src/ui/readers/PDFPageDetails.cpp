/*
 * Answers questions about one page's text: the boxes of a character range, the word or character
 * position at a point, and the word around a position. All positions count UTF-16 units of the
 * page text, the same units the word ranges use. Range and position queries find their first word
 * by binary search, which relies on the words being sorted and not overlapping, and boxOf turns
 * part of a word into a rectangle. The queries change nothing; appendSelectedPart stands apart and
 * joins selected text from several pages.
 */
#include "ui/readers/PDFPageDetails.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace lectoria {

namespace {

using Word = PDFPageText::Word;

// Only an `a` with both width and height zero is skipped, which lets boxOf start from a default
// rectangle.
QRectF united(const QRectF& a, const QRectF& b)
{
    if (a.isNull())
        return b;
    const double left = std::min(a.left(), b.left());
    const double top = std::min(a.top(), b.top());
    return { left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top };
}

// The first word that ends after `location` (words ascend by their start and never overlap).
std::vector<Word>::const_iterator firstWordEndingAfter(const std::vector<Word>& words, qint64 location)
{
    // Sorted words make the condition true for a leading run only, as partition_point needs. The
    // word [5, 9) is found for location 8 but passed over for 9; when no word is left the result
    // is end().
    return std::partition_point(words.begin(), words.end(),
        [&](const Word& word) { return word.range.location + word.range.length <= location; });
}

// The box of the characters [from, to) of one word.
QRectF boxOf(const Word& word, qint64 from, qint64 to)
{
    // Without exactly one box per character a part cannot be placed, so the whole word's box
    // stands in for it.
    if (word.unitBounds.empty() || static_cast<qint64>(word.unitBounds.size()) != word.range.length)
        return word.bounds;
    QRectF box;
    // The index is not checked: callers keep from and to inside the word.
    for (qint64 at = from; at < to; ++at)
        box = united(box, word.unitBounds[static_cast<size_t>(at - word.range.location)]);
    return box;
}

// Letters, marks and digits, taking a surrogate pair as its one character.
bool isWordCharacter(const QString& text, qint64 at, qint64* width)
{
    char32_t scalar = text.at(at).unicode();
    *width = 1;
    // `width` tells the caller how many units to step over: 2 for a full pair, 1 for everything
    // else, a lone surrogate included.
    if (QChar::isHighSurrogate(scalar) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        scalar = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
        *width = 2;
    }
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

double distance(double value, double low, double high)
{
    if (value < low)
        return low - value;
    if (value > high)
        return value - high;
    return 0;
}

} // namespace

std::vector<QRectF> PDFPageDetails::rangeRects(qint64 location, qint64 length) const
{
    std::vector<QRectF> rects;
    const qint64 end = location + length;
    if (length <= 0)
        return rects;
    // Starts at the first word touched and stops at the first one beginning at or after `end`. For
    // [3, 12) and the words [0, 5), [6, 10), [11, 15) the parts are [3, 5), [6, 10) and [11, 12).
    for (auto it = firstWordEndingAfter(text.words, location); it != text.words.end() && it->range.location < end;
         ++it) {
        const qint64 from = std::max(location, it->range.location);
        const qint64 to = std::min(end, it->range.location + it->range.length);
        if (from < to)
            rects.push_back(boxOf(*it, from, to));
    }
    return rects;
}

bool PDFPageDetails::isOnLink(QPointF pagePoint) const
{
    return std::any_of(links.begin(), links.end(), [&](const QRectF& area) { return area.contains(pagePoint); });
}

std::optional<PDFPageDetails::TextRange> PDFPageDetails::wordAt(QPointF pagePoint) const
{
    if (isOnLink(pagePoint))
        return std::nullopt;
    std::optional<TextRange> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const Word& word : text.words) {
        // The word without the punctuation around it.
        qint64 from = word.range.location;
        qint64 to = word.range.location + word.range.length;
        qint64 width = 1;
        // For "(hi)," at [10, 15) this loop moves from to 11 and the one below moves to down to
        // 13, leaving "hi". A word of punctuation alone is used up here and skipped.
        while (from < to && !isWordCharacter(text.text, from, &width))
            from += width;
        if (from >= to)
            continue;
        while (to > from) {
            // Going backwards has to land on the first half of a surrogate pair, but never before
            // from.
            const qint64 last
                = QChar::isLowSurrogate(text.text.at(to - 1).unicode()) && to - 2 >= from ? to - 2 : to - 1;
            if (isWordCharacter(text.text, last, &width))
                break;
            to = last;
        }
        const QRectF box = boxOf(word, from, to);
        const QRectF grown = box.adjusted(
            -wordHitHorizontalSlack, -wordHitVerticalSlack, wordHitHorizontalSlack, wordHitVerticalSlack);
        if (!grown.contains(pagePoint))
            continue;
        // Measured to the box before it was grown, so a point inside a word gives 0 and beats a
        // neighbour whose slack also covers it. On a tie the earlier word stays.
        const double d = std::hypot(
            distance(pagePoint.x(), box.left(), box.right()), distance(pagePoint.y(), box.top(), box.bottom()));
        if (d < bestDistance) {
            bestDistance = d;
            best = TextRange { from, to - from };
        }
    }
    return best;
}

PDFPageDetails::TextRange PDFPageDetails::wordBoundsAt(qint64 position) const
{
    // The first word that ends after the position, else one that ends at it.
    auto it = firstWordEndingAfter(text.words, position);
    // Where the words [0, 5) and [5, 9) touch, position 5 gives the second, because the search
    // passes over words ending there.
    if (it != text.words.end() && it->range.location <= position)
        return { it->range.location, it->range.length };
    // The begin() check has to come first, as std::prev needs a word before `it`. With [0, 5) and
    // [6, 10), position 5 gives the first word.
    if (it != text.words.begin() && std::prev(it)->range.location + std::prev(it)->range.length == position)
        return { std::prev(it)->range.location, std::prev(it)->range.length };
    return { position, 0 };
}

qint64 PDFPageDetails::positionAt(QPointF pagePoint) const
{
    if (text.lines.empty())
        return 0;
    const PDFPageText::LineSelection* line = &text.lines.front();
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& candidate : text.lines) {
        const double d = distance(pagePoint.y(), candidate.bounds.top(), candidate.bounds.bottom());
        // Lines ahead in reading order win ties, so a point between two lines goes to the upper one.
        if (d < nearest) {
            nearest = d;
            line = &candidate;
        }
    }
    if (line->ranges.empty())
        return 0;
    // The span runs from the first range to the end of the last, so words between the line's
    // ranges are candidates too.
    const qint64 lineStart = line->ranges.front().location;
    const qint64 lineEnd = line->ranges.back().location + line->ranges.back().length;
    // Beside the line the answer is one of its ends, whatever its words are.
    if (pagePoint.x() <= line->bounds.left())
        return lineStart;
    if (pagePoint.x() >= line->bounds.right())
        return lineEnd;
    qint64 position = lineStart;
    double best = std::numeric_limits<double>::infinity();
    for (auto it = firstWordEndingAfter(text.words, lineStart); it != text.words.end() && it->range.location < lineEnd;
         ++it) {
        // Each gap between characters, the word's ends included.
        for (qint64 at = it->range.location; at <= it->range.location + it->range.length; ++at) {
            double x;
            if (static_cast<qint64>(it->unitBounds.size()) == it->range.length && it->range.length > 0) {
                x = at < it->range.location + it->range.length
                    ? it->unitBounds[static_cast<size_t>(at - it->range.location)].left()
                    : it->unitBounds.back().right();
            } else {
                // Without character boxes the gaps are spread evenly: a word 40 wide with 4
                // characters has them 0, 10, 20, 30 and 40 from its left.
                const double fraction
                    = it->range.length > 0 ? double(at - it->range.location) / double(it->range.length) : 0;
                x = it->bounds.left() + fraction * it->bounds.width();
            }
            const double d = std::abs(x - pagePoint.x());
            // The strict comparison keeps the earlier position when two gaps are equally far or
            // share one x.
            if (d < best) {
                best = d;
                position = at;
            }
        }
    }
    return position;
}

void appendSelectedPart(QString& joined, const QString& pageText, qint64 from, qint64 to)
{
    // `to` is clamped against the clamped from, so a reversed range such as from 8 to 3 becomes
    // empty instead of giving a negative length.
    from = std::clamp<qint64>(from, 0, pageText.size());
    to = std::clamp<qint64>(to, from, pageText.size());
    while (to > from && pageText.at(to - 1) == QLatin1Char('\n'))
        --to;
    if (to == from)
        return;
    if (!joined.isEmpty())
        joined += QLatin1Char('\n');
    joined += QStringView(pageText).mid(from, to - from);
}

} // namespace lectoria
