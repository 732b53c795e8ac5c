/*
 * Shows the sheets and their text through a movable, magnified window whose place is m_origin, in
 * document points. Keys, wheel and scroll bars all end in scrollToPoint, the one place that
 * changes the origin: it clamps, then updates the bars, asks for a repaint and reports the move.
 * Points from the mouse go the other way, from viewport to document and then, less the text
 * frame's corner, to the text surface's own coordinates. Sizes of the viewport, scroll bar values
 * and the bottom inset are in viewport points and are divided by the magnification before they
 * meet document values.
 */
#include "ui/readers/PagesScrollView.h"

#include "ui/readers/PagedTextSurface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lectoria {

PagesScrollView::PagesScrollView(QWidget* parent)
    : ReaderScrollView(parent)
{
    setAccessibleName(QStringLiteral("Document pages"));
    // Always shown: a bar that came and went with the height would change the width the pages fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt fills the viewport before paintEvent, which adds only the sheets and the text, so the
    // room around the sheets gets its colour this way.
    viewport()->setAutoFillBackground(true);
    // Also the line step for keys, read back in scrollForKey.
    verticalScrollBar()->setSingleStep(40);
    updateScrollBars();
}

PagesScrollView::~PagesScrollView() = default;

void PagesScrollView::sheetsDidChange()
{
    // The bounds may now lie past the document's end.
    scrollToPoint(m_origin);
    // Needed even after scrollToPoint, which returns early when the origin stays where it was.
    updateScrollBars();
    viewport()->update();
}

// The surface is kept as a plain pointer, so it must stay alive until it is replaced or set to
// null here. A spoken range survives a change of surface but not its removal.
void PagesScrollView::setTextLayer(PagedTextSurface* surface, const QRectF& frame)
{
    m_text = surface;
    m_textFrame = frame;
    if (!surface)
        m_spokenRange.reset();
    // Comes after m_text is set, because selectableLength reads the new surface.
    resetSelection(selectableLength());
    viewport()->update();
}

qint64 PagesScrollView::selectableLength() const
{
    return m_text ? m_text->length() : 0;
}

QString PagesScrollView::selectedText() const
{
    if (!m_text || !hasSelection())
        return {};
    return m_text->pages().text()->string().mid(selectedRange().start, selectedRange().length());
}

// Calls `done` before returning, with an empty string when there is no text layer.
void PagesScrollView::readText(OffsetRange range, std::function<void(const QString&)> done)
{
    done(m_text ? m_text->pages().text()->string().mid(range.start, range.length()) : QString());
}

std::optional<qint64> PagesScrollView::selectionOffsetAt(QPointF viewportPoint)
{
    if (!m_text)
        return std::nullopt;
    // At magnification 2, with origin (0, 100) and the text frame at (88, 88), viewport point
    // (200, 100) is (100, 150) in the document and (12, 62) in the text.
    return m_text->offsetAt(viewportToDocument(viewportPoint) - m_textFrame.topLeft());
}

OffsetRange PagesScrollView::wordBoundsAt(qint64 offset)
{
    return m_text ? m_text->wordBoundsAt(offset) : OffsetRange { offset, offset };
}

void PagesScrollView::setSpokenRange(std::optional<OffsetRange> range)
{
    if (range == m_spokenRange)
        return;
    // Asks to repaint only the plates of one range, grown by a point for their smoothed edges. It
    // runs for the old range and the new one, so the old plates are wiped and the new ones appear.
    auto repaint = [this](const std::optional<OffsetRange>& r) {
        if (!r || !m_text)
            return;
        for (const QRectF& rect : m_text->lineFragmentRects(*r))
            viewport()->update(
                documentToViewport(rect.translated(m_textFrame.topLeft()).adjusted(-1, -1, 1, 1)).toAlignedRect());
    };
    repaint(m_spokenRange);
    m_spokenRange = range;
    repaint(m_spokenRange);
}

void PagesScrollView::setHighlightColor(const QColor& color)
{
    m_highlightColor = color;
}

void PagesScrollView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    viewport()->setPalette(palette);
    // Makes the automatic fill use the Window colour set above.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->update();
}

// Goes through sheetsDidChange because a smaller inset can leave the origin past the new end.
// Negative insets count as 0.
void PagesScrollView::setBottomInset(double inset)
{
    m_bottomInset = std::max(0.0, inset);
    sheetsDidChange();
}

void PagesScrollView::setMagnification(double magnification)
{
    m_magnification = std::clamp(magnification, minimumMagnification, maximumMagnification);
    // The bars hold magnified values, so they change although the origin doesn't: an origin at y
    // 300 reads 300 at magnification 1 and 600 at 2.
    updateScrollBars();
    viewport()->update();
}

double PagesScrollView::contentWidth() const
{
    return viewport()->width();
}

// A viewport of 800 × 600 at magnification 2 shows 400 × 300 points.
QRectF PagesScrollView::bounds() const
{
    return QRectF(m_origin, QSizeF(viewport()->width(), viewport()->height()) / m_magnification);
}

// The furthest the origin may go down. With the frame's bottom at 824, an inset of 40 at
// magnification 2 and bounds 300 high, that is 824 + 20 - 300 = 544; a document that fits gives 0.
double PagesScrollView::maximumY(double boundsHeight) const
{
    return std::max(0.0, m_sheets.frame.bottom() + m_bottomInset / m_magnification - boundsHeight);
}

QRectF PagesScrollView::constrainBoundsRect(const QRectF& rect) const
{
    QRectF result = rect;
    // Never below 0, which clamp needs as its upper limit; sheets narrower than the bounds stay at
    // the left edge.
    const double maxX = std::max(0.0, m_sheets.frame.right() - rect.width());
    result.moveLeft(std::clamp(rect.left(), 0.0, maxX));
    result.moveTop(std::clamp(rect.top(), 0.0, maximumY(rect.height())));
    return result;
}

void PagesScrollView::scrollToPoint(QPointF origin)
{
    const QPointF constrained = constrainBoundsRect(QRectF(origin, bounds().size())).topLeft();
    if (constrained == m_origin)
        return;
    // Set before the bars are updated, as they read it, and before the callback, which thus sees
    // the new position.
    m_origin = constrained;
    updateScrollBars();
    viewport()->update();
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

QRectF PagesScrollView::documentVisibleRect() const
{
    return bounds().intersected(m_sheets.frame);
}

QPointF PagesScrollView::viewportToDocument(QPointF point) const
{
    return point / m_magnification + m_origin;
}

QRectF PagesScrollView::documentToViewport(const QRectF& rect) const
{
    return QRectF((rect.topLeft() - m_origin) * m_magnification, rect.size() * m_magnification);
}

void PagesScrollView::updateScrollBars()
{
    ReaderScrollView::updateScrollBars([this] {
        const QRectF shown = bounds();
        QScrollBar* vertical = verticalScrollBar();
        // Rounded up so that the bar reaches the very end; scrollToPoint clamps the fraction
        // beyond it.
        vertical->setRange(0, static_cast<int>(std::ceil(maximumY(shown.height()) * m_magnification)));
        vertical->setPageStep(std::max(1, viewport()->height()));
        vertical->setValue(static_cast<int>(std::lround(m_origin.y() * m_magnification)));
        QScrollBar* horizontal = horizontalScrollBar();
        // Fitting the sheets to the width can leave a sliver of a pixel over: no bar for that.
        const double overflow = std::max(0.0, m_sheets.frame.right() - shown.width()) * m_magnification;
        // An overflow of 0.4 gives an empty range, which hides the bar, and 0.6 gives a range of
        // 1.
        horizontal->setRange(0, overflow < 0.5 ? 0 : static_cast<int>(std::ceil(overflow)));
        horizontal->setPageStep(std::max(1, viewport()->width()));
        horizontal->setValue(static_cast<int>(std::lround(m_origin.x() * m_magnification)));
    });
}

// Bars hold whole numbers and both are read, so moving either one rounds the origin on both axes,
// to halves of a point at magnification 2.
void PagesScrollView::scrollBarsMoved()
{
    // A scroll bar's value is the origin in viewport points.
    scrollToPoint(
        QPointF(horizontalScrollBar()->value() / m_magnification, verticalScrollBar()->value() / m_magnification));
}

void PagesScrollView::viewportSizeChanged()
{
    updateScrollBars();
    // The owner lays the pages out for the new width once per turn of the event loop.
    scheduleLayoutReport();
}

void PagesScrollView::reportLayout()
{
    updateScrollBars();
    ReaderScrollView::reportLayout();
}

void PagesScrollView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling comes first and then the shift by the origin, so a point lands at (point - origin) ×
    // magnification, as in documentToViewport.
    painter.scale(m_magnification, m_magnification);
    painter.translate(-m_origin);
    // One pixel more on each side, so smoothed edges at the border of the dirty area are drawn
    // too.
    const QRectF dirty = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    const QRectF exposed(viewportToDocument(dirty.topLeft()), dirty.size() / m_magnification);
    m_sheets.draw(painter, exposed);
    if (m_text) {
        painter.translate(m_textFrame.topLeft());
        QColor selection = palette().color(QPalette::Highlight);
        selection.setAlphaF(0.35f); // the glyphs keep the document's colours
        // The painter has moved to the text frame's corner, so the exposed area is shifted back by
        // the same amount.
        m_text->paint(painter, exposed.translated(-m_textFrame.topLeft()), m_spokenRange, m_highlightColor,
            selectedRange(), selection);
    }
}

bool PagesScrollView::viewportEvent(QEvent* event)
{
    // Pinch and smart zoom never change the scale.
    if (event->type() == QEvent::NativeGesture) {
        event->accept();
        return true;
    }
    return ReaderScrollView::viewportEvent(event);
}

bool PagesScrollView::scrollForKey(ReaderKey key)
{
    const QRectF shown = bounds();
    // The step is in viewport points: 40 becomes 20 document points at magnification 2.
    const double line = verticalScrollBar()->singleStep() / m_magnification;
    // A page keeps one line of the previous view: 300 points shown and a line of 20 give 280. In a
    // very low viewport it is still at least a line.
    const double page = std::max(line, shown.height() - line);
    QPointF to = m_origin;
    to.ry() = scrolledTop(key, to.y(), line, page, m_sheets.frame.bottom());
    if (key == ReaderKey::left)
        to.rx() -= line;
    else if (key == ReaderKey::right)
        to.rx() += line;
    // The target may lie outside the document; it is clamped here.
    scrollToPoint(to);
    return true;
}

// The division makes the content move by `delta` on screen at any magnification.
void PagesScrollView::scrollBy(QPointF delta)
{
    // Control with the wheel would zoom elsewhere; here the scale belongs to the width, so it scrolls.
    scrollToPoint(m_origin + delta / m_magnification);
}

void PagesScrollView::clicked(QPointF viewportPoint)
{
    if (!m_text || !onWordClicked)
        return;
    // A click that wordRange turns down, such as one on a link or blank paper, reports nothing.
    if (const auto word = m_text->wordRange(viewportToDocument(viewportPoint) - m_textFrame.topLeft()))
        onWordClicked(*word);
}

} // namespace lectoria
