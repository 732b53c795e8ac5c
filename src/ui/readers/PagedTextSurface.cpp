/*
 * Measures, hit-tests and paints laid-out text by joining two sources: the stored lines, which
 * give character ranges and vertical places, and one QTextLayout per paragraph, which gives
 * horizontal places. A query first finds the stored lines it concerns, then sets only their
 * paragraphs again through layoutOf, which stamps each use. Offsets come in two kinds: callers
 * pass document offsets, while QTextLine wants offsets from the paragraph's start, so
 * paragraph.start is subtracted on the way in and added back on the way out. The cache may outgrow
 * its budget while a query runs; evictBeyondBudget trims it once the loops are done.
 */
#include "ui/readers/PagedTextSurface.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lectoria {

namespace {

// Surrogate pairs are joined before the test, because neither half alone counts as a letter:
// U+1D400, stored as D835 DC00, would otherwise be missed. Marks count too; empty text, spaces and
// punctuation give false.
bool holdsLetterOrDigit(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            return true;
    }
    return false;
}

} // namespace

// The pages must not be null: the queries dereference them without a check.
PagedTextSurface::PagedTextSurface(std::shared_ptr<const LaidOutPages> pages)
    : m_pages(std::move(pages))
{
}

// Defined here because destroying the cached entries needs the complete QTextLayout, which the
// header only forward-declares.
PagedTextSurface::~PagedTextSurface() = default;

qint64 PagedTextSurface::length() const
{
    return m_pages->text()->length();
}

// The reference outlives later calls to layoutOf, since the layout lives on the heap and map
// growth doesn't move it. Only evictBeyondBudget destroys layouts, so don't hold a reference
// across it unless it is the latest one asked for.
QTextLayout& PagedTextSurface::layoutOf(qsizetype paragraph)
{
    // Inserts an empty entry on the first use of a paragraph, which the next step fills.
    Entry& entry = m_layouts[paragraph];
    if (!entry.layout)
        entry.layout = m_pages->paragraphLayout(paragraph);
    // Each use gets its own larger stamp, so two entries never tie for the oldest.
    entry.lastUse = ++m_useClock;
    return *entry.layout;
}

// The paragraph asked for last always survives, because it has the highest stamp and
// setLayoutBudget keeps the budget at 1 or more. offsetAt relies on this.
void PagedTextSurface::evictBeyondBudget()
{
    if (static_cast<int>(m_layouts.size()) <= m_budget)
        return;
    std::vector<std::pair<quint64, qsizetype>> uses;
    uses.reserve(m_layouts.size());
    for (const auto& [paragraph, entry] : m_layouts)
        uses.emplace_back(entry.lastUse, paragraph);
    // Pairs sort by stamp first, so the oldest uses come to the front. With a budget of 2 and
    // stamps 5, 9 and 7, the surplus is 1 and the entry stamped 5 goes.
    std::sort(uses.begin(), uses.end());
    const size_t surplus = m_layouts.size() - static_cast<size_t>(m_budget);
    for (size_t i = 0; i < surplus; ++i)
        m_layouts.erase(uses[i].second);
}

// Here `from` and `to` count from the paragraph's start. The box reaches from ascent to descent
// around the baseline, not over the whole line height: top 100, baseline 12, ascent 10 and descent
// 3 give y 102 and height 13. It leaves eviction to its caller, which may be in the middle of a
// loop.
QRectF PagedTextSurface::glyphExtent(qsizetype lineIndex, int from, int to)
{
    const LaidOutPages::Line& stored = m_pages->lines()[static_cast<size_t>(lineIndex)];
    const LaidOutPages::Paragraph& paragraph = m_pages->paragraphs()[static_cast<size_t>(stored.paragraph)];
    QTextLayout& layout = layoutOf(stored.paragraph);
    const QTextLine line = layout.lineAt(static_cast<int>(lineIndex - paragraph.firstLine));
    if (!line.isValid())
        return {};
    const qreal a = line.cursorToX(from);
    const qreal b = line.cursorToX(to);
    const qreal baseline = stored.top + stored.baseline;
    // In right-to-left text the later position lies further left, so the smaller x becomes the
    // left edge and the width stays positive.
    return QRectF(std::min(a, b), baseline - line.ascent(), std::abs(b - a), line.ascent() + line.descent());
}

QRectF PagedTextSurface::rectForCharacterRange(OffsetRange range)
{
    if (range.start < 0 || range.end < range.start || range.end > length())
        return {};
    const std::vector<LaidOutPages::Line>& lines = m_pages->lines();
    if (lines.empty())
        return {};
    qsizetype first = 0;
    qsizetype last = 0;
    if (range.isEmpty()) {
        // An offset that no line holds is given to the last line, so the caret still gets a
        // rectangle.
        first = m_pages->lineAt(range.start).value_or(static_cast<qsizetype>(lines.size()) - 1);
        last = first + 1;
    } else {
        // The result is half-open: `last` is one past the final line, as in the empty case above.
        std::tie(first, last) = m_pages->linesOfRange(range.start, range.end);
    }
    QRectF bounds;
    for (qsizetype index = first; index < last; ++index) {
        const LaidOutPages::Line& stored = lines[static_cast<size_t>(index)];
        const LaidOutPages::Paragraph& paragraph = m_pages->paragraphs()[static_cast<size_t>(stored.paragraph)];
        QTextLayout& layout = layoutOf(stored.paragraph);
        const QTextLine line = layout.lineAt(static_cast<int>(index - paragraph.firstLine));
        if (!line.isValid())
            continue;
        const qint64 lineStart = stored.start - paragraph.start;
        // Capped at the paragraph's length, so a terminator counted in the stored line is never
        // measured.
        const qint64 lineEnd = std::min<qint64>(lineStart + stored.length, paragraph.length);
        // Cuts the range to this line. For a line over 10 to 20 of its paragraph and a range from
        // 5 to 14, the ends become 10 and 14; an empty range gives the same position twice and so
        // a rectangle of no width.
        const int from = static_cast<int>(std::clamp<qint64>(range.start - paragraph.start, lineStart, lineEnd));
        const int to = static_cast<int>(std::clamp<qint64>(range.end - paragraph.start, lineStart, lineEnd));
        const qreal a = line.cursorToX(from);
        const qreal b = line.cursorToX(to);
        const QRectF rect(std::min(a, b), stored.top, std::abs(b - a), stored.height);
        // Tested with isNull, not isEmpty: a caret's rectangle has no width but does have height,
        // and must count as a result.
        bounds = bounds.isNull() ? rect : bounds.united(rect);
    }
    evictBeyondBudget();
    return bounds;
}

QList<QRectF> PagedTextSurface::lineFragmentRects(OffsetRange range)
{
    return rangeRects(
        range, [](const LaidOutPages::Line&, const QRectF& glyphs) { return glyphs.adjusted(-4, -2, 4, 2); });
}

// Shared by the spoken word's plates and the selection, which differ only in `shape`. Unlike
// rectForCharacterRange it gives nothing for an empty range.
QList<QRectF> PagedTextSurface::rangeRects(
    OffsetRange range, const std::function<QRectF(const LaidOutPages::Line&, const QRectF&)>& shape)
{
    QList<QRectF> rects;
    if (range.start < 0 || range.end <= range.start || range.end > length())
        return rects;
    const auto [first, last] = m_pages->linesOfRange(range.start, range.end);
    for (qsizetype index = first; index < last; ++index) {
        const LaidOutPages::Line& stored = m_pages->lines()[static_cast<size_t>(index)];
        const LaidOutPages::Paragraph& paragraph = m_pages->paragraphs()[static_cast<size_t>(stored.paragraph)];
        // Only the line's characters count, not the paragraph's terminator.
        const qint64 lineStart = stored.start - paragraph.start;
        const qint64 lineEnd = std::min<qint64>(lineStart + stored.length, paragraph.length);
        const qint64 a = std::max(range.start - paragraph.start, lineStart);
        const qint64 b = std::min(range.end - paragraph.start, lineEnd);
        // A line of which the range holds only the terminator adds no rectangle. With a paragraph
        // length of 5 and a range covering offset 5 to 6 in it, both a and b become 5.
        if (a < b)
            rects.append(shape(stored, glyphExtent(index, static_cast<int>(a), static_cast<int>(b))));
    }
    evictBeyondBudget();
    return rects;
}

// Only the y of the point matters. The search by halves needs lines ordered by their top. No value
// means that no line has any height.
std::optional<qsizetype> PagedTextSurface::nearestLine(QPointF point) const
{
    const std::vector<LaidOutPages::Line>& lines = m_pages->lines();
    // The nearest line with height: the one holding the point, else the closest above or below.
    const auto after = std::partition_point(
        lines.begin(), lines.end(), [&point](const LaidOutPages::Line& line) { return line.top <= point.y(); });
    qsizetype nearest = -1;
    double distance = std::numeric_limits<double>::max();
    // Returns true once it has measured a line with height, which ends the scan in that direction;
    // lines without height are passed over.
    auto consider = [&](qsizetype index) {
        const LaidOutPages::Line& line = lines[static_cast<size_t>(index)];
        if (line.height <= 0)
            return false;
        const double d = point.y() < line.top    ? line.top - point.y()
            : point.y() > line.top + line.height ? point.y() - line.top - line.height
                                                 : 0.0;
        // The strict comparison lets the upper line win a tie, as it is considered first. Between
        // lines at 0 to 10 and 20 to 30, y 14 is 4 from the upper and 6 from the lower, and y 15
        // also goes to the upper.
        if (d < distance) {
            distance = d;
            nearest = index;
        }
        return true;
    };
    const qsizetype split = after - lines.begin();
    // Upwards from the last line that starts at or above the point, then downwards from the one
    // after it.
    for (qsizetype i = split - 1; i >= 0; --i) {
        if (consider(i))
            break;
    }
    for (qsizetype i = split; i < static_cast<qsizetype>(lines.size()); ++i) {
        if (consider(i))
            break;
    }
    if (nearest < 0)
        return std::nullopt;
    return nearest;
}

qint64 PagedTextSurface::offsetAt(QPointF point)
{
    const auto nearest = nearestLine(point);
    // Without a line to aim at, the point's height alone picks the start or the end of the text.
    if (!nearest)
        return point.y() <= 0 ? 0 : length();
    const LaidOutPages::Line& stored = m_pages->lines()[static_cast<size_t>(*nearest)];
    const LaidOutPages::Paragraph& paragraph = m_pages->paragraphs()[static_cast<size_t>(stored.paragraph)];
    const int lineStart = static_cast<int>(stored.start - paragraph.start);
    const int lineEnd = static_cast<int>(std::min<qint64>(lineStart + stored.length, paragraph.length));
    const QTextLine line = layoutOf(stored.paragraph).lineAt(static_cast<int>(*nearest - paragraph.firstLine));
    // `line` is still used below, which holds because its layout was the last one stamped and so
    // is not evicted.
    evictBeyondBudget();
    if (!line.isValid())
        return paragraph.start + lineStart;
    // Above or below every line, the caret goes to the text's start or end.
    if (point.y() < stored.top && *nearest == 0)
        return 0;
    // Takes the gap between characters nearest to x, held within this line.
    const int position = std::clamp(line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters), lineStart, lineEnd);
    return paragraph.start + position;
}

OffsetRange PagedTextSurface::wordBoundsAt(qint64 offset)
{
    const std::vector<LaidOutPages::Paragraph>& paragraphs = m_pages->paragraphs();
    offset = std::clamp<qint64>(offset, 0, length());
    // Finds the last paragraph that starts at or before the offset.
    const auto after = std::partition_point(paragraphs.begin(), paragraphs.end(),
        [offset](const LaidOutPages::Paragraph& paragraph) { return paragraph.start <= offset; });
    if (after == paragraphs.begin())
        return { offset, offset };
    const LaidOutPages::Paragraph& paragraph = *(after - 1);
    const QString content = m_pages->text()->string().mid(paragraph.start, paragraph.length);
    // An offset on the terminator is pulled back to the end of the paragraph's content.
    const qsizetype position = std::clamp<qsizetype>(offset - paragraph.start, 0, content.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, content);
    finder.setPosition(position);
    // An offset on a boundary belongs to what follows it. In "one two", offset 5 gives 4 to 7,
    // while offset 3 gives the space, 3 to 4.
    qsizetype start = finder.isAtBoundary() ? position : finder.toPreviousBoundary();
    // Stepping back moved the finder, so it is set again before looking forward.
    finder.setPosition(position);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    // The finder answers -1 when no boundary is left, so an offset at the paragraph's end gives an
    // empty range there.
    if (end < 0)
        end = content.size();
    return { paragraph.start + start, paragraph.start + end };
}

QList<QRectF> PagedTextSurface::selectionRects(OffsetRange range)
{
    // Whole line heights, so the lines of a selection meet.
    return rangeRects(range, [](const LaidOutPages::Line& line, const QRectF& glyphs) {
        return QRectF(glyphs.left(), line.top, glyphs.width(), line.height);
    });
}

// Narrows from line to glyph to word, and gives up at the first test that fails. The nearest line
// and glyph are found however far away the point is; the box test then rejects clicks in margins
// and gaps.
std::optional<OffsetRange> PagedTextSurface::wordRange(QPointF point)
{
    const std::vector<LaidOutPages::Line>& lines = m_pages->lines();
    if (length() == 0 || lines.empty())
        return std::nullopt;
    const auto found = nearestLine(point);
    if (!found)
        return std::nullopt;
    const qsizetype nearest = *found;

    const LaidOutPages::Line& stored = lines[static_cast<size_t>(nearest)];
    const LaidOutPages::Paragraph& paragraph = m_pages->paragraphs()[static_cast<size_t>(stored.paragraph)];
    const int lineStart = static_cast<int>(stored.start - paragraph.start);
    const int lineEnd = static_cast<int>(std::min<qint64>(lineStart + stored.length, paragraph.length));
    if (lineEnd <= lineStart)
        return std::nullopt;
    QTextLayout& layout = layoutOf(stored.paragraph);
    const QTextLine line = layout.lineAt(static_cast<int>(nearest - paragraph.firstLine));
    if (!line.isValid())
        return std::nullopt;
    // Takes the character under x rather than the nearest gap. The upper limit of lineEnd - 1
    // makes sure there is a character to measure.
    const int position = std::clamp(line.xToCursor(point.x(), QTextLine::CursorOnCharacter), lineStart, lineEnd - 1);
    // Steps over a whole cursor position, so a surrogate pair is measured as one glyph.
    const int next = std::min(layout.nextCursorPosition(position), lineEnd);
    const qreal a = line.cursorToX(position);
    const qreal b = line.cursorToX(next);
    const QRectF glyph(std::min(a, b), stored.top, std::abs(b - a), stored.height);
    evictBeyondBudget();
    // A glyph at x 50 to 58 on a line at y 100 to 120 accepts points from x 46 to 62 and y 98 to
    // 122.
    if (!glyph.adjusted(-4, -2, 4, 2).contains(point))
        return std::nullopt;
    const AttributedText& text = *m_pages->text();
    const qint64 offset = paragraph.start + position;
    if (text.attributesAt(offset).link)
        return std::nullopt;

    const OffsetRange word = wordBoundsAt(offset);
    if (word.isEmpty() || !holdsLetterOrDigit(QStringView(text.string()).mid(word.start, word.length())))
        return std::nullopt;
    return word;
}

// The order makes the layers: selection, then plates, then glyphs and images. The painter's state
// is restored before returning.
void PagedTextSurface::paint(QPainter& painter, const QRectF& exposed, std::optional<OffsetRange> spokenRange,
    const QColor& highlightColor, OffsetRange selection, const QColor& selectionColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!selection.isEmpty()) {
        for (const QRectF& rect : selectionRects(selection)) {
            if (rect.intersects(exposed))
                painter.fillRect(rect, selectionColor);
        }
    }
    if (spokenRange && highlightColor.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlightColor);
        for (const QRectF& rect : lineFragmentRects(*spokenRange)) {
            if (rect.intersects(exposed))
                painter.drawRoundedRect(rect, 4, 4);
        }
    }
    // Characters without a colour of their own in the layout are drawn with this pen.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    const auto [first, last] = m_pages->linesBetween(exposed.top(), exposed.bottom());
    const AttributedText& text = *m_pages->text();
    qsizetype drawn = -1;
    for (qsizetype index = first; index < last; ++index) {
        const LaidOutPages::Line& stored = m_pages->lines()[static_cast<size_t>(index)];
        // One draw call covers the paragraph's exposed lines, so it is made only at the first of
        // them; the later lines still pass through for their images.
        if (stored.paragraph != drawn) {
            drawn = stored.paragraph;
            layoutOf(stored.paragraph).draw(&painter, QPointF(0, 0), {}, exposed);
        }
        // Inline images stand on the line's baseline where their U+FFFC is.
        const LaidOutPages::Paragraph& paragraph = m_pages->paragraphs()[static_cast<size_t>(stored.paragraph)];
        const qint64 end = std::min<qint64>(stored.start + stored.length, paragraph.start + paragraph.length);
        for (qint64 at = stored.start; at < end; ++at) {
            if (text.string().at(at) != QChar::ObjectReplacementCharacter)
                continue;
            const auto& attachment = text.attributesAt(at).attachment;
            if (!attachment || !attachment->image || attachment->image->isNull())
                continue;
            const QTextLine line = layoutOf(stored.paragraph).lineAt(static_cast<int>(index - paragraph.firstLine));
            if (!line.isValid())
                continue;
            const QSizeF size = attachment->size;
            const double x = line.cursorToX(static_cast<int>(at - paragraph.start));
            const double baseline = stored.top + stored.baseline;
            // The image's bottom sits on the baseline at its layout size, not its pixel size:
            // baseline 200 and height 30 put it at y 170 to 200.
            painter.drawImage(QRectF(QPointF(x, baseline - size.height()), size), *attachment->image);
        }
    }
    painter.restore();
    evictBeyondBudget();
}

} // namespace lectoria
