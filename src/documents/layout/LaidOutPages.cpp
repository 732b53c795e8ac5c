/*
 * Breaks a text into lines and records where each one stands on its page. The constructor does all
 * the work: it splits the text into paragraphs, breaks each with a temporary QTextLayout, lets the
 * page layout move lines that do not fit, and counts the pages from the lowest glyphs. The queries
 * then search the stored lines, which are in order of both offset and height. Drawing sets a
 * single paragraph again through the same Setter and replays the stored widths and positions.
 */
#include "documents/layout/LaidOutPages.h"

#include "documents/ParagraphStyle.h"
#include "documents/TextParagraphs.h"
#include "documents/layout/PagedTextFormat.h"

#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lectoria {

namespace {

// A static object, so that style() can return a reference even for text without a paragraph style.
const ParagraphStyle& noStyle()
{
    static const ParagraphStyle style;
    return style;
}

// An attachment's height as the line must make room for it.
double attachmentHeight(const TextAttributes& attributes)
{
    // No attachment, or a height that is not finite, asks for no room; an excessive height is cut
    // to the longest paper so that it cannot upset the positions of later lines.
    if (!attributes.attachment)
        return 0;
    const double height = attributes.attachment->size.height();
    return std::isfinite(height) ? std::clamp(height, 0.0, PageSetup::maximumPaperLength) : 0.0;
}

// Offsets within the text are 64-bit but stored lines hold 32-bit counts; values outside the range
// stick to its ends instead of wrapping.
qint32 narrowed(qint64 value)
{
    return static_cast<qint32>(std::clamp<qint64>(value, 0, std::numeric_limits<qint32>::max()));
}

} // namespace

// Sets one paragraph at a time with QTextLayout; shared by the layout and `paragraphLayout`, so
// both break lines alike.
struct LaidOutPages::Setter {
    PagedTextFormat format;

    // The attributes that set the paragraph: those of its first character (its terminator when it
    // is empty).
    SharedTextAttributes paragraphAttributes(const AttributedText& text, const Paragraph& paragraph) const
    {
        // A paragraph that starts at the very end of the text has no character of its own there,
        // so it takes the attributes of the last one.
        return text.sharedAttributesAt(std::min(paragraph.start, text.length() - 1));
    }

    const ParagraphStyle& style(const AttributedText& text, const Paragraph& paragraph) const
    {
        const SharedTextAttributes attributes = paragraphAttributes(text, paragraph);
        return attributes && attributes->paragraphStyle ? *attributes->paragraphStyle : noStyle();
    }

    // Builds a layout with fonts, options and formats but no lines; the caller creates those. The
    // layout string has as many UTF-16 units as the content, so a position in the layout plus the
    // paragraph's start is an offset into the text.
    std::unique_ptr<QTextLayout> make(const AttributedText& text, const Paragraph& paragraph)
    {
        const QStringView content = QStringView(text.string()).sliced(paragraph.start, paragraph.length);
        const SharedTextAttributes base = paragraphAttributes(text, paragraph);
        const QString string = PagedTextFormat::layoutString(content);
        auto layout = std::make_unique<QTextLayout>(string, format.font(base), format.device());
        layout->setCacheEnabled(false);
        layout->setTextOption(format.textOption(base ? base->paragraphStyle.get() : nullptr, string));
        if (paragraph.length > 0) {
            QList<QTextLayout::FormatRange> ranges;
            const QList<AttributedText::Run>& runs = text.runs();
            // Finds the run that covers the paragraph's start: the first run starting after it,
            // then one back. With runs at 0, 10 and 25 and a paragraph at 12, the search gives 25
            // and the step back gives 10.
            auto run = std::upper_bound(runs.begin(), runs.end(), paragraph.start,
                [](qint64 offset, const AttributedText::Run& r) { return offset < r.start; });
            if (run != runs.begin())
                --run;
            const qint64 end = paragraph.start + paragraph.length;
            for (; run != runs.end() && run->start < end; ++run) {
                const qint64 runEnd = std::next(run) == runs.end() ? text.length() : std::next(run)->start;
                // Runs may begin before the paragraph or end after it, so each is clipped and made
                // relative: the run 10 to 25 in a paragraph 12 to 20 becomes position 0, length 8.
                const qint64 from = std::max<qint64>(run->start, paragraph.start);
                const qint64 to = std::min(runEnd, end);
                if (to > from)
                    ranges.append({ static_cast<int>(from - paragraph.start), static_cast<int>(to - from),
                        format.charFormat(run->attributes) });
            }
            layout->setFormats(ranges);
        }
        return layout;
    }
};

// A null text becomes an empty one, so the other methods can use m_text without a check. The
// setter must exist before layOut() runs, and the page count needs the used bottom that layOut()
// leaves.
LaidOutPages::LaidOutPages(SharedAttributedText text, const PageSetup& pageSetup, std::optional<qint64> maximumPages)
    : m_text(text ? std::move(text) : std::make_shared<const AttributedText>())
    , m_pageLayout(pageSetup)
    , m_setter(std::make_unique<Setter>())
{
    layOut(maximumPages);
    m_pageCount = countPages(m_usedBottom, m_pageLayout);
}

// Defined here because destroying the unique_ptr needs the complete Setter, which the header only
// declares.
LaidOutPages::~LaidOutPages() = default;

void LaidOutPages::layOut(std::optional<qint64> maximumPages)
{
    const AttributedText& text = *m_text;
    // All paragraphs are listed before any is set, so the reference taken in the loop below stays
    // valid while lines are added.
    forEachParagraph(text.string(), [this](const TextParagraph& p) {
        m_paragraphs.push_back({ p.start, narrowed(p.contentsEnd - p.start), narrowed(p.end - p.contentsEnd), 0, 0 });
    });
    const double textWidth = m_pageLayout.textWidth();
    double y = 0;
    for (size_t index = 0; index < m_paragraphs.size(); ++index) {
        Paragraph& paragraph = m_paragraphs[index];
        paragraph.firstLine = narrowed(static_cast<qint64>(m_lines.size()));
        const ParagraphStyle& style = m_setter->style(text, paragraph);
        const QStringView content = QStringView(text.string()).sliced(paragraph.start, paragraph.length);
        // Spares paragraphs without attachments the search through every character of every line.
        const bool hasAttachments = content.contains(QChar::ObjectReplacementCharacter);

        std::unique_ptr<QTextLayout> layout = m_setter->make(text, paragraph);
        const Qt::Alignment alignment = layout->textOption().alignment();
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            const bool first = line.lineNumber() == 0;
            const double indent = std::max(0.0, first ? style.firstLineHeadIndent : style.headIndent);
            // The width never falls below 1 point, even when the indents exceed the text area. A
            // text width of 468 with an indent of 36 and a tail indent of 10 leaves 422.
            const double width = std::max(1.0, textWidth - indent - std::max(0.0, style.tailIndent));
            line.setLineWidth(width);
            // In an empty paragraph this compares 0 with 0, so its line is both first and last and
            // gets the spacing before and after.
            const bool last = line.textStart() + line.textLength() >= paragraph.length;

            double ascent = line.ascent();
            const double descent = line.descent();
            if (hasAttachments) {
                // The layout sees only a zero-width character for an attachment, so its height has
                // to be added to the ascent here.
                for (int at = line.textStart(); at < line.textStart() + line.textLength(); ++at)
                    if (content[at] == QChar::ObjectReplacementCharacter)
                        ascent = std::max(ascent, attachmentHeight(text.attributesAt(paragraph.start + at)));
            }
            // The order matters: the multiple comes first, then the minimum, then the maximum,
            // which therefore wins if the two conflict. Ascent 10, descent 3 and leading 1 give
            // 14; a multiple of 1.5 makes 21, and a maximum of 18 cuts that to 18.
            double lineHeight = ascent + descent + std::max(0.0, static_cast<double>(line.leading()));
            if (style.lineHeightMultiple > 0)
                lineHeight *= style.lineHeightMultiple;
            if (style.minimumLineHeight > 0)
                lineHeight = std::max(lineHeight, style.minimumLineHeight);
            if (style.maximumLineHeight > 0)
                lineHeight = std::min(lineHeight, style.maximumLineHeight);
            const double before = first ? std::max(0.0, style.paragraphSpacingBefore) : 0.0;
            const double after = last ? std::max(0.0, style.paragraphSpacing) : 0.0;
            // Where the glyphs stand in the line, from the alignment (asking Qt would justify the line).
            const double naturalWidth = line.naturalTextWidth();
            double usedLeft = 0;
            double usedWidth = naturalWidth;
            // Centred text 300 wide in a line of 400 starts at 50, right-aligned text at 100. The
            // last line of a justified paragraph keeps its natural width.
            if (alignment & Qt::AlignHCenter)
                usedLeft = (width - naturalWidth) / 2;
            else if (alignment & Qt::AlignRight)
                usedLeft = width - naturalWidth;
            else if ((alignment & Qt::AlignJustify) && !last)
                usedWidth = std::max(width, naturalWidth);

            PageLayout::LineFragment fragment;
            fragment.rect = QRectF(0, y, textWidth, before + lineHeight + std::max(0.0, style.lineSpacing) + after);
            fragment.usedRect = QRectF(indent + usedLeft, y + before, usedWidth, lineHeight);
            // Extra line height goes above the glyphs, since the baseline is measured up from the
            // line's bottom: 6 before, a height of 18 and a descent of 3 put it at 21.
            fragment.baselineOffset = before + lineHeight - descent;
            const qint64 start = paragraph.start + line.textStart();
            // Counting the terminator with the last line leaves no gap between paragraphs, so
            // lineAt() can go by line starts alone.
            const qint64 length = line.textLength() + (last ? paragraph.terminatorLength : 0);
            m_pageLayout.placeLineFragment(text, { start, length }, fragment);

            Line stored;
            stored.start = start;
            stored.length = narrowed(length);
            stored.paragraph = narrowed(static_cast<qint64>(index));
            stored.top = fragment.rect.top();
            stored.height = static_cast<float>(fragment.rect.height());
            stored.x = static_cast<float>(indent);
            stored.width = static_cast<float>(width);
            stored.usedLeft = static_cast<float>(fragment.usedRect.left());
            stored.usedTop = static_cast<float>(fragment.usedRect.top() - fragment.rect.top());
            stored.usedWidth = static_cast<float>(fragment.usedRect.width());
            stored.usedHeight = static_cast<float>(fragment.usedRect.height());
            stored.baseline = static_cast<float>(fragment.baselineOffset);
            m_lines.push_back(stored);
            // Separator lines, whose height was set to 0, do not lower the bottom that the pages
            // are counted from.
            if (fragment.usedRect.height() > 0)
                m_usedBottom = std::max(m_usedBottom, fragment.usedRect.bottom());
            // Taken from the fragment after placement, so a line moved to the next page carries
            // the following ones with it.
            y = fragment.rect.bottom();
        }
        layout->endLayout();
        paragraph.lineCount = narrowed(static_cast<qint64>(m_lines.size()) - paragraph.firstLine);
        // Checked between paragraphs, so the one that passes the limit is kept whole. With a pitch
        // of 808 and 3 pages, the layout stops once y exceeds 2424. The paragraphs after it have
        // no lines and are dropped.
        if (maximumPages && y > static_cast<double>(*maximumPages) * m_pageLayout.pagePitch()) {
            m_exceedsPages = true;
            m_paragraphs.resize(index + 1);
            return;
        }
    }
}

qint64 LaidOutPages::pageOfLine(qsizetype line) const
{
    if (line < 0 || line >= static_cast<qsizetype>(m_lines.size()))
        return 0;
    return static_cast<qint64>(
        std::max(0.0, std::floor(m_lines[static_cast<size_t>(line)].top / m_pageLayout.pagePitch())));
}

std::optional<qsizetype> LaidOutPages::lineAt(qint64 offset) const
{
    if (offset < 0 || offset >= m_text->length() || m_lines.empty())
        return std::nullopt;
    const auto found = std::upper_bound(
        m_lines.begin(), m_lines.end(), offset, [](qint64 value, const Line& line) { return value < line.start; });
    return static_cast<qsizetype>(found - m_lines.begin()) - 1;
}

std::pair<qsizetype, qsizetype> LaidOutPages::linesOfRange(qint64 lower, qint64 upper) const
{
    if (lower < 0 || upper <= lower || lower >= m_text->length())
        return { 0, 0 };
    const std::optional<qsizetype> first = lineAt(lower);
    // Looks up the last character inside the range, not `upper` itself, which may already belong
    // to the next line: with starts 0, 40 and 75, the range 40 to 75 gives {1, 2}.
    const std::optional<qsizetype> last = lineAt(std::min<qint64>(upper, m_text->length()) - 1);
    if (!first || !last)
        return { 0, 0 };
    return { *first, *last + 1 };
}

std::pair<qsizetype, qsizetype> LaidOutPages::linesBetween(double top, double bottom) const
{
    // Written as a negation so that NaN also gives no lines.
    if (!(bottom > top))
        return { 0, 0 };
    // Both binary searches rely on lines never going back up the page, which holds because each is
    // proposed at the bottom of the one before and only ever moved down.
    const auto first = std::partition_point(
        m_lines.begin(), m_lines.end(), [top](const Line& line) { return line.top + line.height < top; });
    const auto last
        = std::partition_point(first, m_lines.end(), [bottom](const Line& line) { return line.top < bottom; });
    return { first - m_lines.begin(), last - m_lines.begin() };
}

// Returns null for an index out of range. The line widths come from the stored lines and are not
// worked out from the style again.
std::unique_ptr<QTextLayout> LaidOutPages::paragraphLayout(qsizetype index) const
{
    if (index < 0 || index >= static_cast<qsizetype>(m_paragraphs.size()))
        return nullptr;
    const Paragraph& paragraph = m_paragraphs[static_cast<size_t>(index)];
    std::unique_ptr<QTextLayout> layout = m_setter->make(*m_text, paragraph);
    layout->beginLayout();
    for (qint32 i = 0; i < paragraph.lineCount; ++i) {
        const Line& stored = m_lines[static_cast<size_t>(paragraph.firstLine + i)];
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(stored.width);
        // Qt places a line by its top, while the stored baseline includes spacing and attachments,
        // so the ascent is taken off: top 100, baseline 21 and ascent 10 give 111. The x is the
        // indent alone, as Qt applies the alignment itself.
        line.setPosition(QPointF(stored.x, stored.top + stored.baseline - line.ascent()));
    }
    layout->endLayout();
    return layout;
}

} // namespace lectoria
