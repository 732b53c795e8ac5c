/*
 * Keeps a laid-out text at a fractional scroll position and paints the visible band of it. The
 * exact position is m_scrollY: the scroll bar holds only a rounded copy, and painting and hit
 * testing use a copy rounded to device pixels. Paragraph heights are estimates until laid out, so
 * ensureLayout, style changes and width changes tie the position to the paragraph at the top and
 * work it out again once heights change. Painting runs ensureLayout first, then gathers the spoken
 * range, find matches and selection into options for the surface.
 */
#include "ui/readers/ReaderTextView.h"

#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lectoria {

ReaderTextView::ReaderTextView(QWidget* parent)
    : ReaderScrollView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The text draws no background: the window, a card or plates show through.
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Reading text"));
}

ReaderTextView::~ReaderTextView() = default;

void ReaderTextView::setText(const QString& text)
{
    m_surface.setText(text);
    // The spoken range, the selection and the matches are offsets into the old text, so they go
    // with it.
    m_spokenRange.reset();
    resetSelection(m_surface.length());
    m_matches.reset();
    m_currentMatch = -1;
    // Set directly, because setScrollY returns early at an unchanged position; the bar, repaint
    // and notification below therefore follow even when the old text was already at the top.
    m_scrollY = 0;
    // No document height equals -1, so the next ensureLayout updates the bar and schedules a
    // layout report even if the new text is as tall as the old one.
    m_reportedHeight = -1;
    updateScrollBar();
    viewport()->update();
    visibleAreaDidChange();
}

void ReaderTextView::setStyle(const ReaderStyle& style)
{
    const ReaderStyle old = m_surface.style();
    if (old == style)
        return;
    // A style that lays out alike leaves the heights alone, so the position needs no anchoring.
    if (style.laysOutLike(old)) {
        m_surface.setStyle(style);
    } else {
        // Keep the paragraph at the top where it is while the text is laid out anew.
        const int anchor = m_surface.paragraphAt(m_scrollY);
        // At least 1, so that the division below is defined for a paragraph without height. A
        // paragraph at 1000 that is 200 high, seen from 1050, gives the fraction 0.25; if it moves
        // to 1400 and becomes 300 high, the position becomes 1475.
        const double height = std::max(1.0, m_surface.paragraphHeight(anchor));
        const double fraction = (m_scrollY - m_surface.paragraphTop(anchor)) / height;
        m_surface.setStyle(style);
        if (m_scrollY > 0)
            m_scrollY = m_surface.paragraphTop(anchor) + fraction * m_surface.paragraphHeight(anchor);
    }
    updateScrollBar();
    viewport()->update();
}

bool ReaderTextView::hasWidth() const
{
    return isVisible() && viewport()->width() > 0;
}

double ReaderTextView::clipHeight() const
{
    return viewport()->height();
}

double ReaderTextView::maximumScrollY() const
{
    // A document of 1000 with an overscroll of 200 in a viewport of 600 scrolls to 600. A text
    // shorter than the viewport gives 0, which also keeps the clamps to this maximum valid.
    return std::max(0.0, documentHeight() + style().bottomOverscroll - clipHeight());
}

QRectF ReaderTextView::visibleRect() const
{
    return QRectF(0, m_scrollY, viewport()->width(), viewport()->height());
}

double ReaderTextView::paintedScrollY() const
{
    // Text is drawn on whole device pixels; the position itself stays exact.
    const qreal ratio = devicePixelRatioF();
    return std::round(m_scrollY * ratio) / ratio;
}

QRectF ReaderTextView::documentToViewport(const QRectF& rect) const
{
    return rect.translated(0, -paintedScrollY());
}

QPointF ReaderTextView::viewportToDocument(QPointF point) const
{
    return point + QPointF(0, paintedScrollY());
}

void ReaderTextView::setScrollY(double y)
{
    y = std::clamp(y, 0.0, maximumScrollY());
    if (y == m_scrollY)
        return;
    m_scrollY = y;
    updateScrollBar();
    viewport()->update();
    visibleAreaDidChange();
}

void ReaderTextView::updateScrollBar()
{
    updateScrollBars([this] {
        QScrollBar* bar = verticalScrollBar();
        bar->setRange(0, static_cast<int>(std::ceil(maximumScrollY())));
        bar->setPageStep(std::max(1, viewport()->height()));
        bar->setSingleStep(
            std::max(1, static_cast<int>(QFontMetricsF(style().font).lineSpacing() + style().lineSpacing)));
        bar->setValue(static_cast<int>(std::round(m_scrollY)));
    });
}

void ReaderTextView::scrollBarsMoved()
{
    const int value = verticalScrollBar()->value();
    // The bar holds whole numbers. At position 100.4 it stands at 100, and a notification with
    // that value must not cut off the fraction; only a really different value replaces the
    // position.
    if (value != static_cast<int>(std::round(m_scrollY))) {
        m_scrollY = value;
        viewport()->update();
        visibleAreaDidChange();
    }
}

void ReaderTextView::ensureLayout(qreal top, qreal bottom)
{
    // The distance into the top paragraph is kept in document units, not as a fraction. If layout
    // makes the paragraphs above 30 taller, a position of 500 becomes 530 and the same line stays
    // at the top. At position 0 the view stays at the very top.
    const int anchor = m_surface.paragraphAt(m_scrollY);
    const double within = m_scrollY - m_surface.paragraphTop(anchor);
    m_surface.ensureLayout(top, bottom);
    if (m_scrollY > 0) {
        const double anchored = m_surface.paragraphTop(anchor) + within;
        if (anchored != m_scrollY)
            m_scrollY = std::clamp(anchored, 0.0, maximumScrollY());
    }
    if (documentHeight() != m_reportedHeight) {
        m_reportedHeight = documentHeight();
        updateScrollBar();
        // Corrected heights change what lies below; the owner hears of it after this event.
        scheduleLayoutReport();
    }
}

QRectF ReaderTextView::rectForCharacterRange(OffsetRange range)
{
    if (range.start < 0 || range.end < range.start || range.end > m_surface.length())
        return {};
    const int first = m_surface.paragraphContaining(range.start);
    // The end is exclusive, so the last character is at end - 1; a range that ends where a
    // paragraph begins doesn't lay out that next paragraph.
    const int last = range.isEmpty() ? first : m_surface.paragraphContaining(range.end - 1);
    if (!m_surface.isLaidOut(first) || !m_surface.isLaidOut(last))
        ensureLayout(m_surface.paragraphTop(first), m_surface.paragraphTop(last) + m_surface.paragraphHeight(last));
    return m_surface.rectForCharacterRange(range);
}

void ReaderTextView::scrollRangeToVisible(OffsetRange range)
{
    // Called before any check, so it is reported even when the range is already visible or has no
    // rectangle.
    if (onUserNavigation)
        onUserNavigation();
    const QRectF rect = rectForCharacterRange(range);
    if (rect.isNull())
        return;
    const QRectF visible = visibleRect();
    if (rect.top() >= visible.top() && rect.bottom() <= visible.bottom())
        return;
    // Laying out a viewport height on either side replaces the estimates around the target and can
    // move it, so the rectangle is measured again before it is centred. With a centre at 2000 and
    // a viewport of 600 the view goes to 1700, within the scroll limits.
    ensureLayout(rect.center().y() - clipHeight(), rect.center().y() + clipHeight());
    const QRectF measured = rectForCharacterRange(range);
    setScrollY(measured.center().y() - clipHeight() / 2);
}

void ReaderTextView::repaintDocumentRects(const QList<QRectF>& rects, QList<QRect>* record)
{
    const QRect bounds = viewport()->rect();
    for (const QRectF& rect : rects) {
        // Uses the painted position, so the area matches the pixels on screen, and rounds outwards
        // to whole pixels. Areas outside the viewport are neither updated nor recorded.
        const QRect area = documentToViewport(rect.adjusted(-1, -1, 1, 1)).toAlignedRect();
        if (!area.intersects(bounds))
            continue;
        viewport()->update(area);
        if (record)
            record->append(area);
    }
}

void ReaderTextView::setSpokenRange(std::optional<OffsetRange> range)
{
    if (range == m_spokenRange)
        return;
    // Paragraphs that are not laid out are not on screen: nothing of them needs repainting.
    auto platesOf = [this](const std::optional<OffsetRange>& spoken) {
        // Empty ranges must be turned away before end - 1 is looked up below.
        if (!spoken || spoken->isEmpty() || spoken->start < 0 || spoken->end > m_surface.length())
            return QList<QRectF>();
        if (!m_surface.isLaidOut(m_surface.paragraphContaining(spoken->start))
            || !m_surface.isLaidOut(m_surface.paragraphContaining(spoken->end - 1)))
            return QList<QRectF>();
        return m_surface.lineFragmentRects(*spoken);
    };
    // One record collects both calls: first the old plates, which have to be erased, then the new
    // ones.
    m_lastSpokenRepaint.clear();
    repaintDocumentRects(platesOf(m_spokenRange), &m_lastSpokenRepaint);
    m_spokenRange = range;
    repaintDocumentRects(platesOf(m_spokenRange), &m_lastSpokenRepaint);
}

QString ReaderTextView::selectedText() const
{
    return m_surface.text().mid(selectedRange().start, selectedRange().length());
}

void ReaderTextView::readText(OffsetRange range, std::function<void(const QString&)> done)
{
    // The text is in memory, so done runs before this returns.
    done(m_surface.text().mid(range.start, range.length()));
}

void ReaderTextView::setFindMatches(std::shared_ptr<const std::vector<OffsetRange>> matches, int current)
{
    // The list is shared, and paintEvent searches it by order: matches must be sorted and not
    // overlap. A null pointer draws none.
    m_matches = std::move(matches);
    m_currentMatch = current;
    viewport()->update();
}

void ReaderTextView::paintEvent(QPaintEvent* event)
{
    // This can move m_scrollY, so the painted position is read only afterwards.
    ensureLayout(m_scrollY, m_scrollY + clipHeight());
    const double y = paintedScrollY();
    const QRectF exposed = QRectF(event->rect()).translated(0, y);

    ReaderTextSurface::PaintOptions options;
    options.spokenRange = m_spokenRange;
    options.spokenPlateColor = style().highlightColor;
    options.spokenTextColor = style().highlightedTextColor;
    if (m_matches && !m_matches->empty()) {
        // Only the matches within the painted band.
        const qint64 from = m_surface.paragraphRange(m_surface.paragraphAt(exposed.top())).start;
        const qint64 to = m_surface.paragraphRange(m_surface.paragraphAt(exposed.bottom())).end;
        // Finds the first match that ends after the band's start: with from at 100, a match [90,
        // 100) is skipped and [95, 105) is kept. The loop then stops at the first match starting
        // at or beyond the band's end.
        auto first = std::lower_bound(m_matches->begin(), m_matches->end(), from,
            [](const OffsetRange& match, qint64 offset) { return match.end <= offset; });
        const QColor all = palette().color(QPalette::Highlight).lighter(160);
        QColor current(245, 197, 66);
        for (auto it = first; it != m_matches->end() && it->start < to; ++it) {
            const bool isCurrent = (it - m_matches->begin()) == m_currentMatch;
            options.highlights.push_back({ *it, isCurrent ? current : all, QColor(17, 17, 17) });
        }
    }
    // Added last, so the selection is drawn over the matches.
    if (hasSelection()) {
        options.highlights.push_back(
            { selectedRange(), palette().color(QPalette::Highlight), palette().color(QPalette::HighlightedText) });
    }

    const QRect dirty = event->rect();
    // Rounded up so that a fractional fade fits whole rows: a fade of 40.5 in a height of 600
    // starts at row 559.
    const int fadeTop = viewport()->height() - static_cast<int>(std::ceil(m_bottomFade));
    QPainter painter(viewport());
    if (m_bottomFade <= 0 || dirty.bottom() < fadeTop) {
        painter.translate(0, -y);
        m_surface.paint(painter, exposed, options);
        return;
    }

    // Above the fade the text is drawn as it is; the band below is drawn aside and faded through
    // its alpha, so whatever lies behind the reader (a window, a card) shows through unchanged.
    const QRect above = dirty & QRect(0, 0, viewport()->width(), fadeTop);
    if (!above.isEmpty()) {
        // The clip and translation must be undone, as the faded band is drawn later with the same
        // painter in viewport coordinates.
        painter.save();
        painter.setClipRect(above);
        painter.translate(0, -y);
        m_surface.paint(painter, QRectF(above).translated(0, y), options);
        painter.restore();
    }
    const QRect band = dirty & QRect(0, fadeTop, viewport()->width(), viewport()->height() - fadeTop);
    if (band.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, with the ratio set so that painting still uses logical coordinates.
    // A new QImage holds undefined pixels, hence the fill.
    QImage image(band.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter aside(&image);
        aside.translate(-band.topLeft());
        aside.translate(0, -y);
        m_surface.paint(aside, QRectF(band).translated(0, y), options);
        // Back to coordinates from the band's corner, in which the mask is laid.
        aside.resetTransform();
        // The gradient belongs to the whole fade, not to the dirty part: with the fade at 560 and
        // a band that starts at 580 it begins at -20, so a partial repaint joins its surroundings
        // without a seam.
        QLinearGradient mask(0, fadeTop - band.top(), 0, fadeTop - band.top() + m_bottomFade);
        mask.setColorAt(0, QColor(0, 0, 0, 255));
        mask.setColorAt(0.45, QColor(0, 0, 0, 184));
        mask.setColorAt(1, QColor(0, 0, 0, 0));
        // Keeps the drawn pixels scaled by the mask's alpha; the mask's black never shows.
        aside.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        aside.fillRect(QRect(QPoint(0, 0), band.size()), mask);
    }
    painter.drawImage(band.topLeft(), image);
}

void ReaderTextView::setBottomFade(double height)
{
    height = std::max(0.0, height);
    if (height == m_bottomFade)
        return;
    m_bottomFade = height;
    viewport()->update();
}

void ReaderTextView::viewportSizeChanged()
{
    const qreal width = viewport()->width();
    // A change of height alone keeps the layouts, and a zero width doesn't discard them.
    if (width != m_surface.width() && width > 0) {
        // The paragraph at the top stays at the top, as far into it as it was.
        const int anchor = m_surface.paragraphAt(m_scrollY);
        const double height = std::max(1.0, m_surface.paragraphHeight(anchor));
        const double fraction = (m_scrollY - m_surface.paragraphTop(anchor)) / height;
        m_surface.setWidth(width);
        if (m_scrollY > 0) {
            // The new width dropped the layouts. A band 1 high is enough to lay out the top
            // paragraph, so the fraction applies to its real height rather than an estimate.
            m_surface.ensureLayout(m_surface.paragraphTop(anchor), m_surface.paragraphTop(anchor) + 1);
            m_scrollY = m_surface.paragraphTop(anchor) + fraction * m_surface.paragraphHeight(anchor);
        }
    }
    // Needed for height changes too: a taller viewport lowers the maximum.
    m_scrollY = std::clamp(m_scrollY, 0.0, maximumScrollY());
    updateScrollBar();
    if (onLayout)
        onLayout();
}

bool ReaderTextView::scrollForKey(ReaderKey key)
{
    if (key == ReaderKey::left || key == ReaderKey::right)
        return false;
    const double line = verticalScrollBar()->singleStep();
    // A page leaves one line in common with the last view, 570 for a height of 600 and a line of
    // 30, but is never less than a line.
    const double page = std::max(line, clipHeight() - line);
    setScrollY(scrolledTop(key, m_scrollY, line, page, maximumScrollY()));
    return true;
}

void ReaderTextView::scrollBy(QPointF delta)
{
    setScrollY(m_scrollY + delta.y());
}

std::optional<qint64> ReaderTextView::selectionOffsetAt(QPointF viewportPoint)
{
    return m_surface.offsetAt(viewportToDocument(viewportPoint));
}

OffsetRange ReaderTextView::wordBoundsAt(qint64 offset)
{
    return m_surface.wordBoundsAt(offset);
}

void ReaderTextView::clicked(QPointF viewportPoint)
{
    if (!onWordClicked)
        return;
    if (const auto word = m_surface.wordRange(viewportToDocument(viewportPoint)))
        onWordClicked(*word);
}

} // namespace lectoria
