/*
 * Turns keys, wheel and mouse into scrolling and a text selection, while the deriving reader maps
 * points to offsets and moves the view. The mouse handlers drive m_selection through press, drag
 * and release, and when one of these calls returns true selectionChanged asks for a repaint.
 * Copying goes through publishSelection, which asks readText for the text and may get it later,
 * even after the view is gone. The callbacks are optional, so each is tested before it is called.
 */
#include "ui/readers/ReaderScrollView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace lectoria {

ReaderScrollView::ReaderScrollView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The callback is looked up when the user scrolls, not here, so an owner may set or replace
    // onUserScroll after construction.
    for (QScrollBar* bar : { verticalScrollBar(), horizontalScrollBar() })
        reportUserScrolls(bar, [this] {
            if (onUserScroll)
                onUserScroll();
        });
}

ReaderScrollView::~ReaderScrollView() = default;

void ReaderScrollView::resetSelection(qint64 length)
{
    m_selection = {};
    m_selection.setLength(length);
    m_dragged = false;
    // Text asked for the old content is not wanted any more.
    m_textRequests.clear();
}

void ReaderScrollView::setSelectedRange(OffsetRange range)
{
    if (m_selection.select(range))
        selectionChanged();
}

void ReaderScrollView::clearSelection()
{
    if (m_selection.clear())
        selectionChanged();
}

void ReaderScrollView::selectAll()
{
    // The range has to be set first, because publishSelection takes the text to read from
    // m_selection.
    setSelectedRange({ 0, selectableLength() });
    publishSelection(QClipboard::Selection);
}

void ReaderScrollView::copy()
{
    publishSelection(QClipboard::Clipboard);
}

void ReaderScrollView::selectionChanged()
{
    // Repaints the whole viewport, since this class does not know where the selected text is
    // drawn. Several changes before the next paint event cost one repaint.
    viewport()->update();
}

void ReaderScrollView::publishSelection(QClipboard::Mode mode)
{
    // An empty selection leaves the clipboard as it was.
    if (m_selection.isEmpty())
        return;
    QClipboard* clipboard = QApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return;
    // Numbers count up per mode. If requests 1 and 2 for one mode are both under way, answer 1 is
    // dropped and answer 2 is used, while a request in the other mode disturbs neither.
    const quint64 request = ++m_textRequests[mode];
    // The answer may come after the view is destroyed; the pointer is null by then and is tested
    // before any member is read.
    QPointer<ReaderScrollView> self(this);
    readText(m_selection.range(), [self, mode, request](const QString& text) {
        if (!self || self->m_textRequests[mode] != request)
            return;
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text, mode);
        if (mode == QClipboard::Clipboard && self->onCopied)
            self->onCopied();
    });
}

void ReaderScrollView::scheduleLayoutReport()
{
    if (m_layoutReportPending)
        return;
    m_layoutReportPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the report, so that a layout change made by the report itself can
            // queue another one.
            m_layoutReportPending = false;
            reportLayout();
        },
        Qt::QueuedConnection);
}

void ReaderScrollView::reportLayout()
{
    if (onLayout)
        onLayout();
}

void ReaderScrollView::updateScrollBars(const std::function<void()>& change)
{
    // Calls may nest. Only the outermost one lowers the flag, so when an inner call returns, the
    // rest of the outer change still counts as the view's own.
    const bool outer = !m_updatingScrollBars;
    m_updatingScrollBars = true;
    change();
    if (outer)
        m_updatingScrollBars = false;
}

// Qt calls this when a bar's value changes. Unlike the base version it does not update the
// viewport, so a repaint has to come from scrollBarsMoved or from the code that set the bars.
void ReaderScrollView::scrollContentsBy(int, int)
{
    // The contents are drawn anew at the new place, never moved, so that overlays stay where
    // their owners put them.
    if (!m_updatingScrollBars)
        scrollBarsMoved();
}

void ReaderScrollView::visibleAreaDidChange()
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

void ReaderScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewportSizeChanged();
}

void ReaderScrollView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    viewportSizeChanged();
}

bool ReaderScrollView::event(QEvent* event)
{
    if (claimsReaderShortcut(event))
        return true;
    return QAbstractScrollArea::event(event);
}

void ReaderScrollView::keyPressEvent(QKeyEvent* event)
{
    // Every key but a bare Space pauses following, reported before the view moves, so that a running
    // follow scroll stops where it stands.
    if (!isUserNavigationKey(event))
        return;
    if (onUserNavigation)
        onUserNavigation();
    const ReaderKey key = readerKey(event);
    if (key == ReaderKey::none)
        return;
    // Accepted up front; a key that scrollForKey turns down is ignored again, so that Qt offers it
    // to the parent widget.
    event->accept();
    if (key == ReaderKey::copy)
        copy();
    else if (key == ReaderKey::selectAll)
        selectAll();
    else if (!scrollForKey(key))
        event->ignore();
}

double ReaderScrollView::wheelStep() const
{
    return verticalScrollBar()->singleStep();
}

void ReaderScrollView::wheelEvent(QWheelEvent* event)
{
    if (onUserScroll)
        onUserScroll();
    QPointF delta = event->pixelDelta();
    // Devices without pixel deltas report angles, 120 for one usual wheel notch. With 3 lines per
    // notch and a step of 20, one notch moves 3 * 20 = 60 points.
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * wheelStep();
    // Qt's deltas are positive towards the start of the text, scrollBy's towards the end.
    scrollBy(-delta);
    event->accept();
}

void ReaderScrollView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    m_pressPoint = event->position();
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // Where the point has no offset, the press falls back to the start of the current selection
    // range.
    const qint64 offset = selectionOffsetAt(event->position()).value_or(m_selection.range().start);
    if (m_selection.press(offset, extend))
        selectionChanged();
    // Shift+click extends at once; a plain press waits for the pointer to leave its spot.
    m_dragged = extend;
    event->accept();
}

void ReaderScrollView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selection.isDragging() || !(event->buttons() & Qt::LeftButton))
        return;
    // With a tolerance of 4, a move by (2, 1) is still a click and one by (2, 2) starts a drag.
    // Once m_dragged is set, coming back to the spot does not undo it.
    if (!m_dragged && (event->position() - m_pressPoint).manhattanLength() < clickTolerance())
        return;
    m_dragged = true;
    // Dragging past the top or bottom edge scrolls the text along.
    const qreal y = event->position().y();
    // The step is the distance past the edge: at y = -12 the view moves 12 points towards the
    // start.
    if (y < 0)
        scrollBy(QPointF(0, y));
    else if (y > viewport()->height())
        scrollBy(QPointF(0, y - viewport()->height()));
    // Looked up after the scroll, so that the selection ends at the text now under the pointer.
    if (const std::optional<qint64> offset = selectionOffsetAt(event->position()); offset && m_selection.drag(*offset))
        selectionChanged();
    event->accept();
}

void ReaderScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selection.isDragging()) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // True marks a plain click, which goes to the reader and publishes nothing.
    if (m_selection.release()) {
        clicked(event->position());
        return;
    }
    // A finished selection is what a middle click pastes elsewhere.
    publishSelection(QClipboard::Selection);
}

void ReaderScrollView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // A double click selects its word; only a single click offers to start from one.
    const std::optional<qint64> offset = selectionOffsetAt(event->position());
    if (!offset)
        return;
    // Moves after a double click are not held back by the click tolerance.
    m_dragged = true;
    if (m_selection.pressWord(wordBoundsAt(*offset)))
        selectionChanged();
}

void ReaderScrollView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, &ReaderScrollView::copy);
    copyAction->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Select All"), this, &ReaderScrollView::selectAll);
    menu.exec(event->globalPos());
}

} // namespace lectoria
