#include "ui/readers/PagesScrollView.h"

#include "ui/readers/ReaderUserInput.h"

#include "ui/readers/PagedTextSurface.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lectoria {

PagesScrollView::PagesScrollView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setAccessibleName(QStringLiteral("Document pages"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Always shown: a bar that came and went with the height would change the width the pages fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    for (QScrollBar* bar : { verticalScrollBar(), horizontalScrollBar() })
        reportUserScrolls(bar, [this] {
            if (onUserScroll)
                onUserScroll();
        });
    updateScrollBars();
}

PagesScrollView::~PagesScrollView() = default;

void PagesScrollView::sheetsDidChange()
{
    // The bounds may now lie past the document's end.
    scrollToPoint(m_origin);
    updateScrollBars();
    viewport()->update();
}

void PagesScrollView::setTextLayer(PagedTextSurface* surface, const QRectF& frame)
{
    m_text = surface;
    m_textFrame = frame;
    if (!surface)
        m_spokenRange.reset();
    m_selection = {};
    m_selection.setLength(surface ? surface->length() : 0);
    viewport()->update();
}

void PagesScrollView::setSelectedRange(OffsetRange range)
{
    if (m_selection.select(range))
        viewport()->update();
}

QString PagesScrollView::selectedText() const
{
    if (!m_text || m_selection.isEmpty())
        return {};
    return m_text->pages().text()->string().mid(m_selection.range().start, m_selection.range().length());
}

void PagesScrollView::selectAll()
{
    setSelectedRange({ 0, m_text ? m_text->length() : 0 });
}

void PagesScrollView::copy() const
{
    if (!m_selection.isEmpty())
        QApplication::clipboard()->setText(selectedText());
}

qint64 PagesScrollView::offsetAt(QPointF viewportPoint) const
{
    return m_text ? m_text->offsetAt(viewportToDocument(viewportPoint) - m_textFrame.topLeft()) : 0;
}

void PagesScrollView::setSpokenRange(std::optional<OffsetRange> range)
{
    if (range == m_spokenRange)
        return;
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
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->update();
}

void PagesScrollView::setBottomInset(double inset)
{
    m_bottomInset = std::max(0.0, inset);
    sheetsDidChange();
}

void PagesScrollView::setMagnification(double magnification)
{
    m_magnification = std::clamp(magnification, minimumMagnification, maximumMagnification);
    updateScrollBars();
    viewport()->update();
}

double PagesScrollView::contentWidth() const
{
    return viewport()->width();
}

QRectF PagesScrollView::bounds() const
{
    return QRectF(m_origin, QSizeF(viewport()->width(), viewport()->height()) / m_magnification);
}

double PagesScrollView::maximumY(double boundsHeight) const
{
    return std::max(0.0, m_sheets.frame.bottom() + m_bottomInset / m_magnification - boundsHeight);
}

QRectF PagesScrollView::constrainBoundsRect(const QRectF& rect) const
{
    QRectF result = rect;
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
    m_updatingScrollBars = true;
    const QRectF shown = bounds();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, static_cast<int>(std::ceil(maximumY(shown.height()) * m_magnification)));
    vertical->setPageStep(std::max(1, viewport()->height()));
    vertical->setValue(static_cast<int>(std::lround(m_origin.y() * m_magnification)));
    QScrollBar* horizontal = horizontalScrollBar();
    const double maxX = std::max(0.0, m_sheets.frame.right() - shown.width());
    horizontal->setRange(0, static_cast<int>(std::ceil(maxX * m_magnification)));
    horizontal->setPageStep(std::max(1, viewport()->width()));
    horizontal->setValue(static_cast<int>(std::lround(m_origin.x() * m_magnification)));
    m_updatingScrollBars = false;
}

void PagesScrollView::scrollContentsBy(int, int)
{
    if (m_updatingScrollBars)
        return;
    // A scroll bar moved: its value is the origin in viewport points.
    scrollToPoint(
        QPointF(horizontalScrollBar()->value() / m_magnification, verticalScrollBar()->value() / m_magnification));
}

void PagesScrollView::scheduleLayoutReport()
{
    if (m_layoutReportPending)
        return;
    m_layoutReportPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutReportPending = false;
            updateScrollBars();
            if (onLayout)
                onLayout();
        },
        Qt::QueuedConnection);
}

void PagesScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    scheduleLayoutReport();
}

void PagesScrollView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    scheduleLayoutReport();
}

void PagesScrollView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(m_magnification, m_magnification);
    painter.translate(-m_origin);
    const QRectF dirty = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    const QRectF exposed(viewportToDocument(dirty.topLeft()), dirty.size() / m_magnification);
    m_sheets.draw(painter, exposed);
    if (m_text) {
        painter.translate(m_textFrame.topLeft());
        QColor selection = palette().color(QPalette::Highlight);
        selection.setAlphaF(0.35f); // the glyphs keep the document's colours
        m_text->paint(painter, exposed.translated(-m_textFrame.topLeft()), m_spokenRange, m_highlightColor,
            m_selection.range(), selection);
    }
}

bool PagesScrollView::event(QEvent* event)
{
    if (claimsReaderShortcut(event))
        return true;
    return QAbstractScrollArea::event(event);
}

bool PagesScrollView::viewportEvent(QEvent* event)
{
    // Pinch and smart zoom never change the scale.
    if (event->type() == QEvent::NativeGesture) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PagesScrollView::keyPressEvent(QKeyEvent* event)
{
    // Every key but a bare Space pauses following, reported before the view moves, so that a running
    // follow scroll stops where it stands.
    if (!isUserNavigationKey(event))
        return;
    if (onUserNavigation)
        onUserNavigation();
    const ReaderKey key = readerKey(event);
    if (key == ReaderKey::none) {
        event->ignore();
        return;
    }
    event->accept();
    if (key == ReaderKey::copy) {
        copy();
        return;
    }
    if (key == ReaderKey::selectAll) {
        selectAll();
        return;
    }
    const QRectF shown = bounds();
    const double line = verticalScrollBar()->singleStep() / m_magnification;
    const double page = std::max(line, shown.height() - line);
    QPointF to = m_origin;
    to.ry() = scrolledTop(key, to.y(), line, page, m_sheets.frame.bottom());
    if (key == ReaderKey::left)
        to.rx() -= line;
    else if (key == ReaderKey::right)
        to.rx() += line;
    scrollToPoint(to);
}

void PagesScrollView::wheelEvent(QWheelEvent* event)
{
    if (onUserScroll)
        onUserScroll();
    // Control with the wheel would zoom elsewhere; here the scale belongs to the width, so it scrolls.
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines()
            * verticalScrollBar()->singleStep();
    scrollToPoint(m_origin - delta / m_magnification);
    event->accept();
}

void PagesScrollView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (m_selection.press(offsetAt(event->position()), event->modifiers() & Qt::ShiftModifier))
        viewport()->update();
    event->accept();
}

void PagesScrollView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selection.isDragging() || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or bottom edge scrolls the pages along.
    const qreal y = event->position().y();
    if (y < 0)
        scrollToPoint(m_origin + QPointF(0, y / m_magnification));
    else if (y > viewport()->height())
        scrollToPoint(m_origin + QPointF(0, (y - viewport()->height()) / m_magnification));
    if (m_selection.drag(offsetAt(event->position())))
        viewport()->update();
    event->accept();
}

void PagesScrollView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_text) {
        event->accept();
        return;
    }
    // A double click selects its word; only a single click offers to start from one.
    if (m_selection.pressWord(m_text->wordBoundsAt(offsetAt(event->position()))))
        viewport()->update();
    event->accept();
}

void PagesScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selection.isDragging()) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (!m_selection.release() || !m_text || !onWordClicked)
        return;
    if (const auto word = m_text->wordRange(viewportToDocument(event->position()) - m_textFrame.topLeft()))
        onWordClicked(*word);
}

void PagesScrollView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, &PagesScrollView::copy);
    copyAction->setEnabled(!m_selection.isEmpty());
    menu.addAction(QStringLiteral("Select All"), this, &PagesScrollView::selectAll);
    menu.exec(event->globalPos());
}

} // namespace lectoria
