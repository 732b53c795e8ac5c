/*
 * Drives a ReaderPDFView: it highlights the spoken range, scrolls to keep it in sight, reports
 * whether the spoken word is visible and opens a popover on a clicked word. Input comes in through
 * update, and the view calls back on layout, scrolling, clicks and arriving page details. Boxes
 * need details that may not be known yet, so selections requests them and notes the pages in
 * m_awaitedPages, and detailsArrived then repeats the highlighting and scrolling. m_follow holds
 * the pending start offset and whether following is suspended.
 */
#include "ui/readers/PDFReaderController.h"

#include "ui/kit/ScrollIndicators.h"

#include <algorithm>

namespace lectoria {

PDFReaderController::PDFReaderController(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_follow(clock)
{
    auto* view = new ReaderPDFView;
    m_view = view;
    // Slim indicators, as everywhere else in the window, not Fusion's full bars.
    useScrollIndicators(view, m_scheme);
    m_scroller = std::make_unique<SmoothScroller>(
        view, [view] { return QPointF(0, view->scrollY()); }, [view](QPointF point) { view->setScrollY(point.y()); },
        clock);

    // The callbacks hold the controller through a QPointer, so a call after its destruction does
    // nothing.
    QPointer<PDFReaderController> self(this);
    view->onLayout = [self] {
        if (self)
            self->layoutDidChange();
    };
    view->onVisibleAreaChanged = [self] {
        if (self)
            self->visibleAreaChanged();
    };
    view->onUserScroll = [self] {
        if (self)
            self->suspendFollowing();
    };
    view->onUserNavigation = [self] {
        if (self)
            self->suspendFollowing();
    };
    view->onDetails = [self](qint64 page) {
        if (self)
            self->detailsArrived(page);
    };
    view->onClicked = [self](QPointF point) {
        if (self)
            self->showStartPopover(point);
    };
}

PDFReaderController::~PDFReaderController()
{
    // The popover sits on the view's viewport and goes first. The QPointer guards are still set
    // while this body runs, since QObject clears them in its own destructor, so the callbacks are
    // removed by hand before the view is deleted.
    m_startPopover.reset();
    if (m_view) {
        m_view->onLayout = nullptr;
        m_view->onVisibleAreaChanged = nullptr;
        m_view->onUserScroll = nullptr;
        m_view->onUserNavigation = nullptr;
        m_view->onDetails = nullptr;
        m_view->onClicked = nullptr;
    }
    delete m_view;
}

void PDFReaderController::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    useScrollIndicators(m_view, scheme);
}

void PDFReaderController::post(std::function<void()> report)
{
    // Queued, the report runs from the event loop after the current call has returned, and is
    // dropped if this object is destroyed before that.
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

void PDFReaderController::update(const PDFReaderView& input)
{
    m_onStartFromHere = input.onStartFromHere;
    m_onSpokenWordVisibilityChange = input.onSpokenWordVisibilityChange;
    if (!m_view)
        return;
    m_isPlaying = input.isPlaying;
    m_followsPlayback = input.followsPlayback;

    if (m_view->backgroundColor() != input.backgroundColor)
        m_view->setBackgroundColor(input.backgroundColor);

    if (input.bottomInset != m_bottomInset) {
        m_bottomInset = input.bottomInset;
        m_view->setBottomInset(input.bottomInset);
    }

    const QUrl url = input.source ? input.source->fileURL : QUrl();
    // m_fileURL is unset before the first update, so that one enters here even with an empty URL.
    if (!m_fileURL || *m_fileURL != url) {
        m_fileURL = url;
        m_startPopover.reset();
        m_follow.clearSuspension();
        m_scroller->stop();
        m_awaitedPages.clear();
        m_view->setDocument(
            url.isLocalFile() ? url.toLocalFile() : QString(), input.source ? input.source->pageSizes : nullptr);
        // The initial offset is read only when the file changes; a different value for the same
        // file has no effect.
        m_follow.setPendingOffset(input.initialOffset);
    }

    // The source can change or go away while the file stays the same, and the same spoken range
    // then needs new boxes.
    const bool sourceChanged = input.source ? !m_sourceID || *m_sourceID != input.source->id : m_sourceID.has_value();
    m_sourceID = input.source ? std::optional<QUuid>(input.source->id) : std::nullopt;
    m_source = input.source;

    const bool sameColor = input.highlightColor == m_highlightColor;
    m_highlightColor = input.highlightColor;

    // A change of the play state or the follow setting alone does not scroll here; it counts at
    // the next call of follow.
    const bool unchanged = input.spokenRange == m_spokenRange && !sourceChanged && sameColor;
    if (!unchanged) {
        m_spokenRange = input.spokenRange;
        applyHighlight();
        follow();
        updateSpokenWordVisibility();
    }

    // The request is taken before the range is tested, so it is seen even when nothing is spoken.
    // A jump does not ask shouldFollow and so scrolls even where follow would not.
    if (m_follow.takeJumpRequest(input.jumpRequest) && m_spokenRange) {
        if (const auto rect = documentRect(*m_spokenRange))
            reveal(*rect, true);
    }
}

// Gives the boxes known now, so the result can be partial: for a range over pages 3 and 4 with
// only page 3 known, it holds page 3's boxes while page 4 is requested.
std::vector<PDFRangeGeometry::PageRect> PDFReaderController::selections(OffsetRange range)
{
    if (!m_source || !m_view || !m_view->hasDocument())
        return {};
    std::vector<qint64> missing;
    auto rects = PDFRangeGeometry::rects(m_source->map, range.start, range.end, m_view->detailsLookup(), &missing);
    if (!missing.empty()) {
        m_view->requestDetails(missing);
        // detailsArrived erases one entry per page, so a page is listed only once.
        for (qint64 page : missing)
            if (std::find(m_awaitedPages.begin(), m_awaitedPages.end(), page) == m_awaitedPages.end())
                m_awaitedPages.push_back(page);
    }
    return rects;
}

std::optional<QRectF> PDFReaderController::documentRect(OffsetRange range)
{
    QRectF united;
    for (const auto& rect : selections(range)) {
        const QRectF box = m_view->documentRect(rect);
        united = united.isNull() ? box : united.united(box);
    }
    // No boxes can mean that the page's details are still to come or that the range touches no
    // word; either way callers have nothing to scroll to.
    if (united.isNull())
        return std::nullopt;
    return united;
}

std::optional<QRectF> PDFReaderController::documentRectForOffset(qint64 offset)
{
    if (!m_source)
        return std::nullopt;
    const auto snapped = PDFRangeGeometry::snappedOffset(m_source->map, offset);
    if (!snapped)
        return std::nullopt;
    // One character long, since an empty range gives no boxes.
    return documentRect({ *snapped, *snapped + 1 });
}

void PDFReaderController::reveal(const QRectF& rect, bool animated)
{
    if (!m_view)
        return;
    const double h = m_view->clipHeight();
    const auto target = FollowPolicy::readingLineTarget(rect, h, m_view->documentHeight());
    if (!target)
        return;
    if (const auto scroll = FollowPolicy::scrollTo(*target, m_view->scrollY(), h, animated))
        m_scroller->scroll(QPointF(0, scroll->y), scroll->animated);
}

// Uses m_view unchecked: update returns early without it, and the other callers run from the
// view's own callbacks.
void PDFReaderController::applyHighlight()
{
    if (!m_spokenRange) {
        m_view->setSpokenRects({}, m_highlightColor);
        return;
    }
    auto rects = selections(*m_spokenRange);
    // The next page's words are read ahead, so a page turn finds them known.
    if (!rects.empty() && m_view->hasDocument())
        m_view->requestDetails({ rects.back().page + 1 });
    // Moved only here, because rects.back() is still read above.
    m_view->setSpokenRects(std::move(rects), m_highlightColor);
}

void PDFReaderController::follow()
{
    // The dereference below relies on shouldFollow refusing when it is told there is no range.
    if (!m_follow.shouldFollow(m_isPlaying, m_followsPlayback, m_spokenRange.has_value()))
        return;
    const auto rect = documentRect(*m_spokenRange);
    if (rect && FollowPolicy::isOutsideComfortBand(*rect, m_view->visibleRect()))
        reveal(*rect, true);
}

// Tried again on each layout and each arrival of awaited details until the offset is cleared.
// Cases that a retry would not help, such as an offset with no mapped text after it, clear it at
// once.
void PDFReaderController::applyPendingScrollOffset()
{
    const auto offset = m_follow.pendingOffset();
    if (!offset || !m_view || !m_view->isLaidOut())
        return;
    if (*offset <= 0 || !m_source) {
        m_follow.setPendingOffset(std::nullopt);
        return;
    }
    const auto snapped = PDFRangeGeometry::snappedOffset(m_source->map, *offset);
    if (!snapped) {
        m_follow.setPendingOffset(std::nullopt);
        return;
    }
    const auto pieces = m_source->map.pageRanges(*snapped, *snapped + 1);
    // pageRect does not check its page number, so a page the stack does not have ends the attempt
    // here.
    if (pieces.empty() || pieces.front().page >= m_view->pageStack().pageCount()) {
        m_follow.setPendingOffset(std::nullopt);
        return;
    }
    const qint64 page = pieces.front().page;
    // selections is called for its side effect: it requests the page and lists it as awaited,
    // without which detailsArrived would return early and the offset would stay pending. The
    // offset is kept for that second attempt.
    if (!m_view->details(page)) {
        // Until the page's words are known, its top is shown, so its picture is drawn meanwhile.
        selections({ *snapped, *snapped + 1 });
        // One margin above the sheet stays in sight, and the clamp covers last pages that cannot
        // reach the top of the viewport.
        const double top = m_view->pageStack().pageRect(page).top() - PDFPageStack::margin;
        m_scroller->scroll(QPointF(0, std::clamp(top, 0.0, m_view->maximumScrollY())), false);
        return;
    }
    m_follow.setPendingOffset(std::nullopt);
    if (const auto rect = documentRectForOffset(*offset))
        reveal(*rect, false);
}

void PDFReaderController::updateSpokenWordVisibility()
{
    if (!m_view)
        return;
    std::optional<QRectF> word;
    if (m_spokenRange && m_view->isLaidOut())
        word = documentRect(*m_spokenRange);
    // The state is copied into the report, which therefore carries the value of this moment, while
    // the callback is looked up on delivery and so is the latest one set.
    if (m_follow.noteSpokenWordVisible(FollowPolicy::isWordVisible(word, m_view->visibleRect()))) {
        const bool visible = m_follow.isSpokenWordVisible();
        post([this, visible] {
            if (m_onSpokenWordVisibilityChange)
                m_onSpokenWordVisibilityChange(visible);
        });
    }
}

void PDFReaderController::layoutDidChange()
{
    applyPendingScrollOffset();
    // A new file's pages have just become known: the spoken word can be placed now.
    if (m_spokenRange && m_view->spokenRects().empty()) {
        applyHighlight();
        // While the start offset is pending, following would scroll away from it.
        if (!m_follow.pendingOffset())
            follow();
    }
    updateSpokenWordVisibility();
    if (m_startPopover)
        m_startPopover->reposition();
}

void PDFReaderController::visibleAreaChanged()
{
    updateSpokenWordVisibility();
    if (m_startPopover)
        m_startPopover->reposition();
}

void PDFReaderController::detailsArrived(qint64 page)
{
    // Pages that applyHighlight only reads ahead are not listed as awaited, so their arrival
    // changes nothing here.
    const auto awaited = std::find(m_awaitedPages.begin(), m_awaitedPages.end(), page);
    if (awaited == m_awaitedPages.end())
        return;
    // Erased before the calls below, since they can go through selections and add pages again.
    m_awaitedPages.erase(awaited);
    applyPendingScrollOffset();
    if (m_spokenRange) {
        applyHighlight();
        if (!m_follow.pendingOffset())
            follow();
        updateSpokenWordVisibility();
    }
}

void PDFReaderController::suspendFollowing()
{
    m_follow.suspend();
    // An animation still running would pull against the user's own scrolling.
    m_scroller->stop();
}

void PDFReaderController::showStartPopover(QPointF viewportPoint)
{
    if (!m_view || m_view->hasSelection() || !m_source)
        return;
    const auto hit = m_view->wordHit(viewportPoint);
    if (!hit)
        return;
    // The word's place on the page becomes an offset of the reading text; a word the map does not
    // cover opens no popover.
    const auto offset = m_source->map.contentLocation(hit->page, hit->range.location);
    if (!offset)
        return;
    m_startPopover.reset();
    QPointer<PDFReaderController> self(this);
    // The word is captured by page and range, not as a rectangle, so the popover can ask for its
    // current place after scrolling or a new layout.
    const ReaderPDFView::WordHit word = *hit;
    const qint64 start = *offset;
    m_startPopover = StartFromHerePopover::show(
        m_view->viewport(),
        [self, word]() -> std::optional<QRectF> {
            if (!self || !self->m_view)
                return std::nullopt;
            return self->m_view->viewRect(word.page, word.range);
        },
        [self]() -> QRectF {
            if (!self || !self->m_view)
                return {};
            return QRectF(self->m_view->viewport()->rect());
        },
        [self, start] {
            if (self && self->m_onStartFromHere)
                self->m_onStartFromHere(start);
        },
        m_scheme);
}

} // namespace lectoria
