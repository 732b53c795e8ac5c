/*
 * Fits plain text into a limited number of lines and draws the result itself instead of leaving
 * that to QLabel. layoutText normalises line breaks, wraps with one line to spare to see whether
 * the text overflows, then shortens it as the elide mode asks. Height queries, the getters and
 * painting share layoutFor, which keeps one result keyed by width and text. Font, line limit and
 * mode are not part of that key, so a change to one of them has to pass through invalidate.
 */
#include "ui/kit/ElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace lectoria {

namespace {

const QChar kEllipsis(0x2026);

// Line breaks of the text as the layout engine expects them.
QString forLayout(const QString& text)
{
    QString prepared = text;
    // CR LF goes first so that it becomes one separator; replaced singly, its two characters would
    // make two breaks. The result can be shorter than the input, so offsets into it do not fit the
    // original text.
    prepared.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    prepared.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return prepared;
}

QString withoutBreaks(QString text)
{
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    return text;
}

struct WrappedLine {
    qsizetype start;
    QString text;
};

// The text broken into lines of at most `width`; no more than `limit` lines when it is positive.
QList<WrappedLine> wrapLines(const QString& text, const QFont& font, qreal width, int limit = 0)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<WrappedLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (limit > 0 && lines.size() == limit)
            break;
        line.setLineWidth(width);
        QString piece = text.mid(line.textStart(), line.textLength());
        while (piece.endsWith(QChar::LineSeparator))
            piece.chop(1);
        lines.append({ line.textStart(), piece });
    }
    layout.endLayout();
    // There is at least one line, even if an empty one, so the label keeps the height of a line.
    if (lines.isEmpty())
        lines.append({ 0, QString() });
    return lines;
}

QStringList wrap(const QString& text, const QFont& font, qreal width, int limit = 0)
{
    QStringList lines;
    for (const WrappedLine& line : wrapLines(text, font, width, limit))
        lines.append(line.text);
    return lines;
}

// Grapheme boundaries, so that shortening never splits a character.
std::vector<qsizetype> graphemeBoundaries(const QString& text)
{
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary returns -1 past the end, which stops the loop. An "e" with a combining accent
    // and then an "x" gives 0, 2, 3; empty text gives just 0.
    for (qsizetype position = 0; position >= 0; position = finder.toNextBoundary())
        boundaries.push_back(position);
    if (boundaries.empty() || boundaries.back() != text.size())
        boundaries.push_back(text.size());
    return boundaries;
}

} // namespace

ElidedLabel::Layout ElidedLabel::layoutText(
    const QString& text, const QFont& font, qreal width, int maximumLines, Qt::TextElideMode mode)
{
    const QString prepared = forLayout(text);
    // One line more than allowed tells whether the text needs shortening.
    const QList<WrappedLine> wrapped = wrapLines(prepared, font, width, maximumLines > 0 ? maximumLines + 1 : 0);
    QStringList all;
    for (const WrappedLine& line : wrapped)
        all.append(line.text);
    if (maximumLines <= 0 || all.size() <= maximumLines)
        return { all, false };
    const QFontMetricsF metrics(font);

    if (mode == Qt::ElideNone)
        return { all.mid(0, maximumLines), true };

    if (mode == Qt::ElideMiddle && maximumLines > 1) {
        // The most characters from both ends that still fit on the lines allowed.
        const std::vector<qsizetype> bounds = graphemeBoundaries(prepared);
        // There is one boundary more than there are characters, so `total` counts characters.
        // Keeping 5 of them takes 3 from the head and 2 from the tail.
        const qsizetype total = static_cast<qsizetype>(bounds.size()) - 1;
        auto candidate = [&](qsizetype keep) {
            const qsizetype tail = keep / 2;
            const qsizetype head = keep - tail;
            return prepared.left(bounds[head]) + kEllipsis + prepared.mid(bounds[total - tail]);
        };
        // At least one character goes, since the whole text is known not to fit. Rounding the
        // middle up keeps the search moving: with low 3 and high 4 it tries 4, while rounding down
        // would try 3 again without end.
        qsizetype low = 0, high = total - 1;
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (wrap(candidate(middle), font, width, maximumLines + 1).size() <= maximumLines)
                low = middle;
            else
                high = middle - 1;
        }
        QStringList lines = wrap(candidate(low), font, width, maximumLines + 1);
        while (lines.size() > maximumLines)
            lines.removeLast();
        return { lines, true };
    }

    if (maximumLines == 1 || mode != Qt::ElideRight) {
        // Single-line elision (and the leading mode, which only makes sense on one line).
        return { { metrics.elidedText(withoutBreaks(prepared), mode, width) }, true };
    }

    // The lines before the last one allowed stay; the rest of the text ends in "…" on that line.
    QStringList lines = all.mid(0, maximumLines - 1);
    // With a limit of 2, the words one, two and three on separate lines keep "one"; the rest
    // starts at "two", is cut at the next break and becomes "two…".
    const QString rest = prepared.mid(wrapped.at(maximumLines - 1).start);
    const qsizetype lineBreak = rest.indexOf(QChar::LineSeparator);
    if (lineBreak < 0) {
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    } else {
        // The text goes on after a line break: the line shows its own words, then "…".
        const QString marked = rest.left(lineBreak) + kEllipsis;
        lines.append(metrics.horizontalAdvance(marked) <= width
                ? marked
                : metrics.elidedText(rest.left(lineBreak), Qt::ElideRight, width));
    }
    return { lines, true };
}

ElidedLabel::ElidedLabel(const QString& text, int maximumLines, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(text, parent)
    , m_maximumLines(maximumLines)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    invalidate();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    invalidate();
}

void ElidedLabel::setColor(const QColor& color)
{
    // Sets the active, inactive and disabled groups alike, so a disabled label shows this colour
    // too. The layout does not depend on it, and the cache stays.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

void ElidedLabel::invalidate()
{
    // The -1 makes the next layoutFor measure again; updateGeometry has the parent layout ask for
    // the sizes anew, since a new font, limit or mode can change the height.
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        invalidate();
    QLabel::changeEvent(event);
}

// The reference points at the single cached result, which a call with another width or text
// overwrites, so use it before asking again. Comparing the text here means setText needs no hook,
// and a width of zero or less is laid out as 1.
const ElidedLabel::Layout& ElidedLabel::layoutFor(int width) const
{
    if (width != m_cachedWidth || m_cachedText != text()) {
        m_cached = layoutText(text(), font(), std::max(1, width), m_maximumLines, m_mode);
        m_cachedWidth = width;
        m_cachedText = text();
    }
    return m_cached;
}

int ElidedLabel::heightFor(const Layout& layout) const
{
    const QFontMetricsF metrics(font());
    // Rounded up once for the sum: 3 lines of 16.4 make 49.2 and so 50, not 3 times 17.
    return static_cast<int>(std::ceil(layout.lines.size() * metrics.lineSpacing()));
}

QStringList ElidedLabel::shownLines() const
{
    return layoutFor(contentsRect().width()).lines;
}

bool ElidedLabel::isElided() const
{
    return layoutFor(contentsRect().width()).elided;
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    return heightFor(layoutFor(inner)) + margins.top() + margins.bottom();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The text on one line, but no wider than a comfortable measure; longer text wraps.
    const qreal natural = metrics.horizontalAdvance(withoutBreaks(forLayout(text())));
    // Capped at 60 average characters, plus one spare unit: with an average of 7, a natural width
    // of 500 becomes 421, and one of 123.4 becomes 125. heightForWidth takes the margins off
    // again, so the height is measured at exactly this width.
    const int width = static_cast<int>(std::ceil(std::min(natural, metrics.averageCharWidth() * 60))) + 1;
    const QMargins margins = contentsMargins();
    return { width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right()) };
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    return { static_cast<int>(std::ceil(metrics.averageCharWidth() * 3)) + margins.left() + margins.right(),
        static_cast<int>(std::ceil(metrics.lineSpacing())) + margins.top() + margins.bottom() };
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const Layout& layout = layoutFor(area.width());
    const QFontMetricsF metrics(font());
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Left alignment turns to the right in right-to-left layouts. The vertical part is dropped, as
    // lines are stacked from the top.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    qreal y = area.top();
    for (const QString& line : layout.lines) {
        const QRectF lineRect(area.left(), y, area.width(), metrics.lineSpacing());
        painter.drawText(lineRect, horizontal | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}

} // namespace lectoria
