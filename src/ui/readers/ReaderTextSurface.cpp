/*
 * Splits a text into paragraph pieces, lays each one out with QTextLayout only when it is needed,
 * and paints and answers position questions from those layouts. A piece has an estimated height
 * until layoutOf measures it and stores the result in m_heights, so the tops of later pieces and
 * the document height can shift after a call that lays something out. A new text, width or
 * text-moving style throws the layouts away and returns to estimates. Each use of a layout is
 * stamped from m_useClock, and evictBeyondBudget drops the longest unused ones once too many
 * characters are laid out.
 */
#include "ui/readers/ReaderTextSurface.h"

#include "ui/readers/LinePlatePath.h"

#include "base/GraphemeBreaks.h"
#include "base/Unicode.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

constexpr char16_t kObjectReplacement = 0xFFFC;
constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kParagraphSeparator = 0x2029;

// Leading and trailing characters a paragraph plate does not cover.
bool isPlateTrimmed(QChar c)
{
    // U+FFFC is a symbol to Unicode, not a space, so it needs its own test.
    return c.isSpace() || c.unicode() == kObjectReplacement;
}

// Tells words from runs of spaces or punctuation, which wordRange does not offer. One half of a
// surrogate pair says nothing about the letter, hence the second pass over pairs.
bool holdsLetterOrDigit(QStringView text)
{
    for (QChar c : text) {
        if (c.isLetterOrNumber() || c.isMark())
            return true;
    }
    // Letters outside the basic plane come as surrogate pairs.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            const char32_t ucs4 = QChar::surrogateToUcs4(text[i], text[i + 1]);
            if (QChar::isLetterOrNumber(ucs4) || QChar::isMark(ucs4))
                return true;
        }
    }
    return false;
}

} // namespace

ReaderTextSurface::ReaderTextSurface()
{
    // Gives even a new surface its one empty paragraph and a matching entry in m_heights, so that
    // lookups by index have something to find.
    setText(QString());
}

ReaderTextSurface::~ReaderTextSurface() = default;

void ReaderTextSurface::setText(const QString& text)
{
    m_text = text;
    // The layouts go with their paragraphs without passing through dropLayout, so the counters are
    // set to zero by hand.
    m_paragraphs.clear();
    m_layoutCount = 0;
    m_laidOutCount = 0;
    m_laidOutCharacters = 0;
    const char16_t* data = reinterpret_cast<const char16_t*>(m_text.constData());
    const qint64 size = m_text.size();
    qint64 start = 0;
    for (qint64 i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c != u'\n' && c != u'\r' && c != kParagraphSeparator)
            continue;
        // A CR LF pair is one terminator of two units. In "a\r\nb" the first paragraph has start
        // 0, length 1 and terminator 2, and the next one starts at 3.
        int terminator = 1;
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            terminator = 2;
        addParagraph(start, i, terminator);
        i += terminator - 1;
        start = i + 1;
    }
    // A terminator at the very end opens no further paragraph: "a\n" gives one. An empty text
    // still gets one empty paragraph.
    if (start < size || m_paragraphs.empty())
        addParagraph(start, size, 0);
    rebuildHeights();
}

// Adds one paragraph, cut into pieces when it is longer than pieceLength, so that showing a small
// part of a huge paragraph does not lay out all of it. Every piece but the last is marked as
// continuing, and only the last is given the terminator.
void ReaderTextSurface::addParagraph(qint64 start, qint64 end, int terminator)
{
    const QStringView text(m_text);
    // Every piece is laid out in the direction of the whole paragraph, not of its own first letter.
    const bool rightToLeft = text.mid(start, end - start).isRightToLeft();
    while (end - start > pieceLength) {
        // The cut, in the piece's second half: after the last sentence, else after a space, else at a
        // word boundary (scripts without spaces), else between two characters.
        const qint64 limit = start + pieceLength;
        const qint64 half = start + pieceLength / 2;
        // What the boundaries at `limit` and `half` depend on lies within a few characters of them.
        const qint64 windowStart = std::max(start, half - 64);
        // From here to the end of the search, cut counts from windowStart, not from the start of
        // the text; a negative value means that nothing was found yet.
        const QStringView window = text.mid(windowStart, std::min(end, limit + 64) - windowStart);
        qint64 cut = unicode::lastBreak(window, unicode::TextBreak::sentence, half - windowStart, limit - windowStart);
        // Walks back from the limit and cuts just after the nearest space, which thus stays at the
        // end of the earlier piece.
        for (qint64 i = limit; cut < 0 && i > half; --i) {
            if (text[i - 1].isSpace())
                cut = i - windowStart;
        }
        if (cut < 0) {
            // Dictionary words are costly to find: look only at the end of the piece.
            const qint64 wordsStart = std::max(half, limit - 64);
            const QStringView words = text.mid(wordsStart, std::min(end, limit + 16) - wordsStart);
            const qint64 word = unicode::lastBreak(words, unicode::TextBreak::word, 0, limit - wordsStart);
            // The word search counts from wordsStart. With wordsStart 1000 and windowStart 400, a
            // break at 50 becomes 650 in the window.
            cut = word < 0 ? -1 : word + wordsStart - windowStart;
        }
        cut = cut < 0 ? GraphemeBreaks::previousBoundary(window, limit + 1 - windowStart) : cut;
        // A cut in the first half is replaced by one at the full piece length. Every piece is
        // therefore longer than half of pieceLength, and the loop always advances.
        if (cut <= half - windowStart)
            cut = limit - windowStart;
        cut += windowStart;
        Paragraph piece;
        piece.start = start;
        piece.length = static_cast<int>(cut - start);
        piece.continues = true;
        piece.rightToLeft = rightToLeft;
        m_paragraphs.push_back(std::move(piece));
        start = cut;
    }
    Paragraph paragraph;
    paragraph.start = start;
    paragraph.length = static_cast<int>(end - start);
    paragraph.terminator = terminator;
    paragraph.rightToLeft = rightToLeft;
    m_paragraphs.push_back(std::move(paragraph));
}

void ReaderTextSurface::setStyle(const ReaderStyle& style)
{
    // Both comparisons with the old style have to be made before m_style is overwritten.
    const bool relayout = !style.laysOutLike(m_style);
    // The backing's colour is left out on purpose: it is applied when painting, so a new colour
    // keeps the cached plate paths.
    auto plateShape = [](const std::optional<ReaderStyle::LineBacking>& backing) {
        return backing
            ? std::optional(std::tuple(backing->horizontalPadding, backing->verticalPadding, backing->cornerRadius))
            : std::nullopt;
    };
    const bool newPlates = plateShape(style.lineBacking) != plateShape(m_style.lineBacking);
    m_style = style;
    if (relayout) {
        const QFontMetricsF metrics(m_style.font);
        // The floor of 1 here and on the line height keeps the estimates above zero for fonts with
        // odd metrics.
        m_averageCharWidth = std::max<qreal>(1, metrics.averageCharWidth());
        m_fontLineHeight = std::max<qreal>(1, metrics.lineSpacing());
        m_ascent = metrics.ascent();
        m_descent = metrics.descent();
        for (Paragraph& paragraph : m_paragraphs)
            dropLayout(paragraph);
        rebuildHeights();
    } else if (newPlates) {
        // The text stays where it is, so the layouts are kept and only the plate outlines are
        // built again.
        for (Paragraph& paragraph : m_paragraphs)
            paragraph.plate.reset();
    }
}

void ReaderTextSurface::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    for (Paragraph& paragraph : m_paragraphs)
        dropLayout(paragraph);
    rebuildHeights();
}

qreal ReaderTextSurface::lineWidth() const
{
    // The inset counts on both sides: a width of 600 with insets of 20 leaves 560. The floor of 1
    // keeps estimatedHeight from dividing by zero or by a negative width.
    return std::max<qreal>(1, m_width - 2 * m_style.insets.width());
}

qreal ReaderTextSurface::lineHeight() const
{
    return m_fontLineHeight + m_style.lineSpacing;
}

qreal ReaderTextSurface::spacingAfter(const Paragraph& paragraph) const
{
    // A cut inside a long paragraph must not show as a gap.
    return paragraph.continues ? 0 : m_style.paragraphSpacing;
}

double ReaderTextSurface::estimatedHeight(const Paragraph& paragraph) const
{
    // For 250 characters of average width 8 on lines of 560, 2000 / 560 = 3.57 is rounded up to 4
    // lines. An empty paragraph counts as one line.
    const double lines = std::max(1.0, std::ceil(paragraph.length * m_averageCharWidth / lineWidth()));
    return lines * lineHeight() + spacingAfter(paragraph);
}

// Replaces every height with an estimate, measured ones included. Callers drop the layouts first;
// a piece that kept its layout would keep the estimate too, since layoutOf returns early for it
// and measures nothing.
void ReaderTextSurface::rebuildHeights()
{
    std::vector<double> heights;
    heights.reserve(m_paragraphs.size());
    for (const Paragraph& paragraph : m_paragraphs)
        heights.push_back(estimatedHeight(paragraph));
    m_heights = PrefixSumTree(heights);
}

qreal ReaderTextSurface::documentHeight() const
{
    return 2 * m_style.insets.height() + m_heights.total();
}

int ReaderTextSurface::paragraphAt(qreal y) const
{
    return static_cast<int>(m_heights.indexAt(y - m_style.insets.height()));
}

int ReaderTextSurface::paragraphContaining(qint64 offset) const
{
    // Finds the first piece that starts after the offset and steps back one. With starts 0 and 3,
    // offset 2 belongs to piece 0, even if it lies in that piece's terminator. Offsets past the
    // end give the last piece, negative ones the first.
    auto after = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), offset,
        [](qint64 value, const Paragraph& paragraph) { return value < paragraph.start; });
    return std::max(0, static_cast<int>(after - m_paragraphs.begin()) - 1);
}

qreal ReaderTextSurface::paragraphTop(int index) const
{
    // Sums the heights of the pieces before this one, so the value is out of date as soon as one
    // of those is measured.
    return m_style.insets.height() + m_heights.prefix(static_cast<std::size_t>(index));
}

qreal ReaderTextSurface::paragraphHeight(int index) const
{
    return m_heights.value(static_cast<std::size_t>(index));
}

OffsetRange ReaderTextSurface::paragraphRange(int index) const
{
    const Paragraph& paragraph = m_paragraphs[static_cast<std::size_t>(index)];
    // The terminator is included, so the ranges of neighbouring pieces meet without a gap.
    return { paragraph.start, paragraph.start + paragraph.length + paragraph.terminator };
}

bool ReaderTextSurface::isLaidOut(int index) const
{
    return m_paragraphs[static_cast<std::size_t>(index)].layout != nullptr;
}

// Keeps the counters in step with the layouts. The entry in m_heights is left alone, so a piece
// evicted from the cache keeps its measured height and the text below it does not jump.
void ReaderTextSurface::dropLayout(Paragraph& paragraph)
{
    if (paragraph.layout) {
        paragraph.layout.reset();
        --m_laidOutCount;
        m_laidOutCharacters -= paragraph.length;
    }
    paragraph.plate.reset();
}

// Returns the cached layout or builds it and records the measured height. The reference holds
// until the layout is dropped, so callers must not evict while they use it.
QTextLayout& ReaderTextSurface::layoutOf(int index)
{
    Paragraph& paragraph = m_paragraphs[static_cast<std::size_t>(index)];
    // Stamped for cached layouts too, since eviction goes by the last use and not by when the
    // layout was made.
    paragraph.lastUse = ++m_useClock;
    if (paragraph.layout)
        return *paragraph.layout;

    // An object-replacement character lays out as a zero-width space: nothing shows, offsets stay.
    QString text = m_text.mid(paragraph.start, paragraph.length);
    text.replace(QChar(kObjectReplacement), QChar(kZeroWidthSpace));
    auto layout = std::make_unique<QTextLayout>(text, m_style.font);
    QTextOption option;
    // Text with an overlong run that offers no line break is wrapped at any character. Other text
    // breaks between words, and inside a word only when the word does not fit on a line.
    option.setWrapMode(unicode::hasRunWithoutLineBreak(text, unicode::longestRunWithoutLineBreak)
            ? QTextOption::WrapAnywhere
            : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(paragraph.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeading);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Leading is counted in the line height, as it is in the font's line spacing that the
        // estimates use.
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth());
        line.setPosition(QPointF(0, y));
        // Line spacing is added after the last line as well, just as estimatedHeight does.
        y += line.height() + m_style.lineSpacing;
    }
    layout->endLayout();
    if (y <= 0)
        y = lineHeight();
    // Moves the tops of the later pieces only; the top of this one depends on those before it.
    m_heights.set(static_cast<std::size_t>(index), y + spacingAfter(paragraph));
    paragraph.layout = std::move(layout);
    paragraph.plate.reset();
    // Counts the layouts made since the text was set; unlike m_laidOutCount it does not go down
    // when one is dropped.
    ++m_layoutCount;
    ++m_laidOutCount;
    m_laidOutCharacters += paragraph.length;
    return *paragraph.layout;
}

void ReaderTextSurface::evictBeyondBudget(quint64 keepFrom)
{
    if (m_laidOutCharacters <= m_layoutBudget)
        return;
    // Layouts used since `keepFrom` (what is being painted or measured) stay even beyond the budget.
    std::vector<std::size_t> laidOut;
    for (std::size_t i = 0; i < m_paragraphs.size(); ++i) {
        if (m_paragraphs[i].layout && m_paragraphs[i].lastUse < keepFrom)
            laidOut.push_back(i);
    }
    // The longest unused layouts go first.
    std::sort(laidOut.begin(), laidOut.end(),
        [this](std::size_t a, std::size_t b) { return m_paragraphs[a].lastUse < m_paragraphs[b].lastUse; });
    // dropLayout lowers the character count, which ends the loop. With a budget of 10000 and 13000
    // characters in pieces of 2000, the two oldest go, leaving 9000.
    for (std::size_t i = 0; i < laidOut.size() && m_laidOutCharacters > m_layoutBudget; ++i)
        dropLayout(m_paragraphs[laidOut[i]]);
}

void ReaderTextSurface::ensureLayout(qreal top, qreal bottom)
{
    if (m_width <= 0)
        return;
    // The next stamp layoutOf will give. Whatever this call touches is stamped with it or a later
    // one and so survives the eviction below.
    const quint64 round = m_useClock + 1;
    const int count = paragraphCount();
    // The top is read anew at each step because the layout just made may have changed it: a piece
    // estimated at 100 and measured at 40 brings more pieces into view.
    for (int i = paragraphAt(top); i < count && paragraphTop(i) < bottom; ++i)
        layoutOf(i);
    evictBeyondBudget(round);
}

QRectF ReaderTextSurface::glyphExtent(int index, int lineNumber, int from, int to)
{
    QTextLayout& layout = layoutOf(index);
    const QTextLine line = layout.lineAt(lineNumber);
    // In right-to-left text the later cursor position lies further left, hence the minimum and the
    // absolute width below.
    const qreal a = line.cursorToX(from);
    const qreal b = line.cursorToX(to);
    // The box is built around the baseline from the style font's ascent and descent, so leading or
    // a taller fallback font on the line does not stretch it.
    const qreal baseline = paragraphTop(index) + line.y() + line.ascent();
    return QRectF(m_style.insets.width() + std::min(a, b), baseline - m_ascent, std::abs(b - a), m_ascent + m_descent);
}

// Returns one rectangle around all lines the range touches, laying out its pieces on the way. An
// empty range gives a caret of no width; a range outside the text gives a null rectangle.
QRectF ReaderTextSurface::rectForCharacterRange(OffsetRange range)
{
    if (range.start < 0 || range.end < range.start || range.end > length())
        return {};
    QRectF bounds;
    const int first = paragraphContaining(range.start);
    // Looks at the last character inside the range, so a range that ends where the next paragraph
    // starts does not take that paragraph in.
    const int last = range.isEmpty() ? first : paragraphContaining(range.end - 1);
    for (int index = first; index <= last; ++index) {
        const Paragraph& paragraph = m_paragraphs[static_cast<std::size_t>(index)];
        // Clamping cuts the range down to this piece and leaves its terminator out.
        const int from = static_cast<int>(std::clamp<qint64>(range.start - paragraph.start, 0, paragraph.length));
        const int to = static_cast<int>(std::clamp<qint64>(range.end - paragraph.start, 0, paragraph.length));
        QTextLayout& layout = layoutOf(index);
        const qreal top = paragraphTop(index);
        for (int n = 0; n < layout.lineCount(); ++n) {
            const QTextLine line = layout.lineAt(n);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const bool caretLine = from == to && (from < lineEnd || n == layout.lineCount() - 1) && from >= lineStart;
            if (!caretLine && (to <= lineStart || from >= lineEnd))
                continue;
            const qreal a = line.cursorToX(std::max(from, lineStart));
            const qreal b = line.cursorToX(std::min(to, lineEnd));
            const QRectF rect(m_style.insets.width() + std::min(a, b), top + line.y(), std::abs(b - a), line.height());
            // A caret rectangle has a height, so it is not null and is united like the others.
            bounds = bounds.isNull() ? rect : bounds.united(rect);
            if (caretLine)
                break;
        }
    }
    return bounds;
}

// Returns one slightly enlarged rectangle per line touched, which paint uses as plates behind the
// spoken word. Unlike rectForCharacterRange, it gives nothing for an empty range.
QList<QRectF> ReaderTextSurface::lineFragmentRects(OffsetRange range)
{
    QList<QRectF> rects;
    if (range.start < 0 || range.end <= range.start || range.end > length())
        return rects;
    const int first = paragraphContaining(range.start);
    const int last = paragraphContaining(range.end - 1);
    for (int index = first; index <= last; ++index) {
        const Paragraph& paragraph = m_paragraphs[static_cast<std::size_t>(index)];
        const int from = static_cast<int>(std::clamp<qint64>(range.start - paragraph.start, 0, paragraph.length));
        const int to = static_cast<int>(std::clamp<qint64>(range.end - paragraph.start, 0, paragraph.length));
        // Blank paragraphs, and pieces of which only the terminator is in the range, have nothing
        // to mark.
        if (from >= to)
            continue;
        QTextLayout& layout = layoutOf(index);
        for (int n = 0; n < layout.lineCount(); ++n) {
            const QTextLine line = layout.lineAt(n);
            const int a = std::max(from, line.textStart());
            const int b = std::min(to, line.textStart() + line.textLength());
            if (a < b)
                rects.append(glyphExtent(index, n, a, b).adjusted(-4, -2, 4, 2));
        }
    }
    return rects;
}

QList<QRectF> ReaderTextSurface::paragraphLineRects(int index)
{
    QList<QRectF> rects;
    QTextLayout& layout = layoutOf(index);
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        int a = line.textStart();
        int b = a + line.textLength();
        const qint64 start = m_paragraphs[static_cast<std::size_t>(index)].start;
        // The source text decides what is trimmed (U+FFFC is a zero-width space in the layout).
        auto trimmed = [&](int i) {
            const QChar c = m_text.at(start + i);
            return !c.isSurrogate() && isPlateTrimmed(c);
        };
        // Trimming works line by line, so the space left at a wrap is not covered either, and a
        // line of spaces alone gives no rectangle.
        while (a < b && trimmed(a))
            ++a;
        while (b > a && trimmed(b - 1))
            --b;
        if (a < b)
            rects.append(glyphExtent(index, n, a, b));
    }
    return rects;
}

QPainterPath ReaderTextSurface::paragraphPlates(const QRectF& rect)
{
    QPainterPath plates;
    // Padding can make plates overlap. The winding rule keeps the overlap filled, where the
    // odd-even default would leave a hole.
    plates.setFillRule(Qt::WindingFill);
    if (!m_style.lineBacking || m_text.isEmpty() || m_width <= 0)
        return plates;
    const ReaderStyle::LineBacking& backing = *m_style.lineBacking;
    const int count = paragraphCount();
    for (int index = paragraphAt(rect.top()); index < count && paragraphTop(index) <= rect.bottom(); ++index) {
        layoutOf(index);
        const qreal top = paragraphTop(index);
        Paragraph& paragraph = m_paragraphs[static_cast<std::size_t>(index)];
        if (!paragraph.plate) {
            QList<QRectF> lines = paragraphLineRects(index);
            for (QRectF& line : lines) {
                line = line.adjusted(-backing.horizontalPadding, -backing.verticalPadding, backing.horizontalPadding,
                    backing.verticalPadding);
                // The plate is stored as if its piece began at 0. When heights above change, the
                // cached path only has to be moved to the new top.
                line.translate(0, -top);
            }
            paragraph.plate = linePlatePath(lines, backing.cornerRadius);
            if (!paragraph.plate)
                continue;
        }
        plates.addPath(paragraph.plate->translated(0, top));
    }
    return plates;
}

// Maps a point to the nearest gap between characters, for placing the ends of a selection. Points
// above the text give 0, points below it the full length.
qint64 ReaderTextSurface::offsetAt(QPointF point)
{
    if (m_text.isEmpty())
        return 0;
    if (point.y() < paragraphTop(0))
        return 0;
    if (point.y() >= documentHeight() - m_style.insets.height())
        return length();
    const int index = paragraphAt(point.y());
    QTextLayout& layout = layoutOf(index);
    const qreal localY = point.y() - paragraphTop(index);
    int nearest = 0;
    for (int n = 0; n < layout.lineCount(); ++n) {
        // Takes the last line that starts at or above the point, so the spacing under a line
        // belongs to that line.
        if (layout.lineAt(n).y() <= localY)
            nearest = n;
    }
    if (layout.lineCount() == 0)
        return m_paragraphs[static_cast<std::size_t>(index)].start;
    const QTextLine line = layout.lineAt(nearest);
    int position = line.xToCursor(point.x() - m_style.insets.width(), QTextLine::CursorBetweenCharacters);
    // The end of a wrapped line is the start of the next one; a click past it stays on this line.
    const int lineEnd = line.textStart() + line.textLength();
    // If a wrapped line covers 0 to 10, a click past its end would give 10, which shows on the
    // next line. Stepping back goes by whole characters, so a surrogate pair is not split.
    if (nearest + 1 < layout.lineCount() && position >= lineEnd && lineEnd > line.textStart())
        position = layout.previousCursorPosition(lineEnd);
    return m_paragraphs[static_cast<std::size_t>(index)].start + position;
}

OffsetRange ReaderTextSurface::wordBoundsAt(qint64 offset)
{
    const int index = paragraphContaining(offset);
    if (m_paragraphs[static_cast<std::size_t>(index)].length == 0)
        return { offset, offset };
    // A word may run on over a cut: look at the pieces of the same paragraph around it, more of them
    // while the word reaches the edge of what was looked at.
    const auto continues = [this](int i) { return m_paragraphs[static_cast<std::size_t>(i)].continues; };
    int first = index;
    int last = index;
    for (;;) {
        // Each round takes in at most one more piece per side. Starting from piece 3 of a long
        // paragraph, the first round looks at 2 to 4 and the second at 1 to 5.
        const bool earlier = first > 0 && continues(first - 1);
        const bool later = continues(last);
        first -= earlier ? 1 : 0;
        last += later ? 1 : 0;
        const qint64 start = m_paragraphs[static_cast<std::size_t>(first)].start;
        const Paragraph& lastPiece = m_paragraphs[static_cast<std::size_t>(last)];
        const qint64 length = lastPiece.start + lastPiece.length - start;
        const int local = static_cast<int>(std::clamp<qint64>(offset - start, 0, length));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, QStringView(m_text).mid(start, length).toString());
        finder.setPosition(local);
        // An offset on a boundary starts its word there, so the first letter selects the word it
        // begins and not what stands before it.
        const qsizetype from = std::max<qsizetype>(0, finder.isAtBoundary() ? local : finder.toPreviousBoundary());
        finder.setPosition(local);
        qsizetype to = finder.toNextBoundary();
        if (to < 0)
            to = length;
        // A word that touches the edge of the joined text may go on in the next piece, so its
        // bounds are final only if no piece follows on that side.
        const bool moreBefore = from == 0 && first > 0 && continues(first - 1);
        const bool moreAfter = to == length && continues(last);
        if ((!moreBefore && !moreAfter) || (!earlier && !later))
            return { start + from, start + to };
    }
}

std::optional<OffsetRange> ReaderTextSurface::wordRange(QPointF point)
{
    if (m_text.isEmpty() || m_width <= 0)
        return std::nullopt;
    const int index = std::clamp(paragraphAt(point.y()), 0, paragraphCount() - 1);
    QTextLayout& layout = layoutOf(index);
    if (layout.lineCount() == 0)
        return std::nullopt;
    const qreal top = paragraphTop(index);
    const qreal localY = point.y() - top;
    // The line nearest to the point, then the glyph nearest to it on that line.
    int nearest = 0;
    qreal distance = std::numeric_limits<qreal>::max();
    for (int n = 0; n < layout.lineCount(); ++n) {
        const QTextLine line = layout.lineAt(n);
        // The distance is zero inside a line. On a tie the earlier line stays, because only a
        // smaller distance replaces it.
        const qreal d = localY < line.y()       ? line.y() - localY
            : localY > line.y() + line.height() ? localY - line.y() - line.height()
                                                : 0;
        if (d < distance) {
            distance = d;
            nearest = n;
        }
    }
    const QTextLine line = layout.lineAt(nearest);
    if (line.textLength() == 0)
        return std::nullopt;
    const int lineEnd = line.textStart() + line.textLength();
    int position = line.xToCursor(point.x() - m_style.insets.width(), QTextLine::CursorOnCharacter);
    // Keeps the position on a character of this line, even for a point far to the side.
    position = std::clamp(position, line.textStart(), lineEnd - 1);
    const int next = std::min(layout.nextCursorPosition(position), lineEnd);
    const qreal a = line.cursorToX(position);
    const qreal b = line.cursorToX(next);
    const QRectF glyph(m_style.insets.width() + std::min(a, b), top + line.y(), std::abs(b - a), line.height());
    // The nearest glyph counts only if the point is almost on it: one from x = 100 to 108 accepts
    // 96 to 112. Clicks in the margins or after a short line thus find no word.
    if (!glyph.adjusted(-4, -2, 4, 2).contains(point))
        return std::nullopt;
    const qint64 offset = m_paragraphs[static_cast<std::size_t>(index)].start + position;
    // Link text is left out; isLink is optional and gets an offset in the whole text.
    if (isLink && isLink(offset))
        return std::nullopt;
    const OffsetRange word = wordBoundsAt(offset);
    if (word.isEmpty() || !holdsLetterOrDigit(QStringView(m_text).mid(word.start, word.length())))
        return std::nullopt;
    return word;
}

// Paints from back to front: paragraph plates, plates of the spoken word, then the text with its
// highlights.
void ReaderTextSurface::paint(QPainter& painter, const QRectF& exposed, const PaintOptions& options)
{
    if (m_width <= 0)
        return;
    // Taken before anything is laid out, so that the eviction at the end spares all that this
    // paint used.
    const quint64 round = m_useClock + 1;
    ensureLayout(exposed.top(), exposed.bottom());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style.lineBacking) {
        const QPainterPath plates = paragraphPlates(exposed);
        if (!plates.isEmpty())
            painter.fillPath(plates, m_style.lineBacking->color);
    }
    if (options.spokenRange) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(options.spokenPlateColor);
        for (const QRectF& rect : lineFragmentRects(*options.spokenRange)) {
            // The spoken range may lie partly or wholly outside the exposed area; only plates that
            // reach into it are drawn.
            if (rect.intersects(exposed))
                painter.drawRoundedRect(rect, 4, 4);
        }
    }

    // Text that no format recolours is drawn with this pen.
    painter.setPen(m_style.textColor);
    painter.setBrush(Qt::NoBrush);
    const int count = paragraphCount();
    for (int index = paragraphAt(exposed.top()); index < count && paragraphTop(index) < exposed.bottom(); ++index) {
        QTextLayout& layout = layoutOf(index);
        const Paragraph& paragraph = m_paragraphs[static_cast<std::size_t>(index)];
        const qint64 start = paragraph.start;
        const qint64 end = paragraph.start + paragraph.length;
        QList<QTextLayout::FormatRange> formats;
        auto add = [&](OffsetRange range, const QColor& background, const QColor& foreground) {
            // Cuts the range to this piece and counts from its start. For a piece from 100 to 150,
            // a highlight from 140 to 160 becomes start 40, length 10.
            const qint64 a = std::max(range.start, start);
            const qint64 b = std::min(range.end, end);
            if (a >= b)
                return;
            QTextLayout::FormatRange format;
            format.start = static_cast<int>(a - start);
            format.length = static_cast<int>(b - a);
            // An invalid colour means that this part of the look stays as it is.
            if (background.isValid())
                format.format.setBackground(background);
            if (foreground.isValid())
                format.format.setForeground(foreground);
            formats.append(format);
        };
        for (const Highlight& highlight : options.highlights)
            add(highlight.range, highlight.background, highlight.foreground);
        // No background is given, since the spoken word's plate is already painted and would be
        // covered.
        if (options.spokenRange)
            add(*options.spokenRange, QColor(), options.spokenTextColor);
        layout.draw(&painter, QPointF(m_style.insets.width(), paragraphTop(index)), formats, exposed);
    }
    painter.restore();
    // Evicting comes last, when no reference to a layout is in use any more.
    evictBeyondBudget(round);
}

} // namespace lectoria
