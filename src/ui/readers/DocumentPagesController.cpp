/*
 * Drives a scroll view of page sheets from successive view values. A changed source id starts a
 * layout on a pool thread while one blank sheet is shown; the result returns through a future
 * watcher, passes a staleness test and is installed, after which the opening offset, the highlight
 * and the visibility report are applied in that order. Until then m_pages and m_text are null and
 * the spoken range is only remembered as requested. Callbacks from the scroll view bring user
 * scrolling, layout passes and word clicks back in, while FollowPolicy decides on scrolling and
 * SmoothScroller carries it out.
 */
#include "ui/readers/DocumentPagesController.h"

#include "base/WorkerThreads.h"
#include "ui/kit/ScrollIndicators.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <cmath>

namespace lectoria {

DocumentPagesController::DocumentPagesController(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_layoutBuilder([](SharedAttributedText text, const PageSetup& pageSetup) {
        return std::make_shared<const LaidOutPages>(std::move(text), pageSetup);
    })
    , m_follow(clock)
{
    auto* scrollView = new PagesScrollView;
    m_scrollView = scrollView;
    // Slim indicators, as everywhere else in the window, not Fusion's full bars.
    useScrollIndicators(scrollView, m_scheme);
    m_scroller = std::make_unique<SmoothScroller>(
        scrollView, [scrollView] { return scrollView->bounds().topLeft(); },
        [scrollView](QPointF point) { scrollView->scrollToPoint(point); }, clock);

    // The scroll view may be handed to another parent, so its callbacks hold a guarded pointer and
    // do nothing once the controller is gone.
    QPointer<DocumentPagesController> self(this);
    scrollView->onLayout = [self] {
        if (self)
            self->layoutDidChange();
    };
    scrollView->onUserScroll = [self] {
        if (self)
            self->suspendFollowing();
    };
    scrollView->onUserNavigation = [self] {
        if (self)
            self->suspendFollowing();
    };
    scrollView->onVisibleAreaChanged = [self] {
        if (self)
            self->visibleAreaChanged();
    };
    scrollView->onWordClicked = [self](OffsetRange word) {
        if (self)
            self->showStartPopover(word);
    };
}

DocumentPagesController::~DocumentPagesController()
{
    // The pool task owns copies of all it uses and never touches the controller, so it need not be
    // waited for; cancelling lets a task that has not begun building return at once.
    if (m_layoutToken)
        m_layoutToken->cancel();
    m_startPopover.reset();
    if (m_scrollView) {
        // The view borrows m_text as a raw pointer, so it must let go of it, and of the callbacks,
        // before anything is destroyed.
        m_scrollView->setTextLayer(nullptr, {});
        m_scrollView->onLayout = nullptr;
        m_scrollView->onUserScroll = nullptr;
        m_scrollView->onUserNavigation = nullptr;
        m_scrollView->onVisibleAreaChanged = nullptr;
        m_scrollView->onWordClicked = nullptr;
    }
    // The guarded pointer is null when a parent widget has already deleted the view, and deleting
    // null does nothing.
    delete m_scrollView;
}

void DocumentPagesController::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    useScrollIndicators(m_scrollView, scheme);
}

void DocumentPagesController::update(const DocumentPagesView& view)
{
    // Taken on each update, even when nothing visible changes, because the popover and the queued
    // visibility report call whichever callback is stored when they run.
    m_onStartFromHere = view.onStartFromHere;
    m_onSpokenWordVisibilityChange = view.onSpokenWordVisibilityChange;
    if (!m_scrollView)
        return;

    if (m_scrollView->backgroundColor() != view.backgroundColor)
        m_scrollView->setBackgroundColor(view.backgroundColor);
    if (m_scrollView->bottomInset() != view.bottomInset)
        m_scrollView->setBottomInset(view.bottomInset);
    if (view.highlightColor != m_highlightColor) {
        // Recolours the highlight where it is; nothing moves.
        m_highlightColor = view.highlightColor;
        if (m_text) {
            m_scrollView->setHighlightColor(m_highlightColor);
            m_scrollView->viewport()->update();
        }
    }
    // Stored before the source is compared: show() clears m_spokenRange, and installPages() later
    // reads this value to highlight the word in the new text.
    m_requestedSpokenRange = view.spokenRange;

    if (view.source.id != m_sourceID) {
        m_sourceID = view.source.id;
        m_follow.clearSuspension();
        // A jump asked for together with a new document has nothing to jump to yet.
        m_follow.noteJumpRequest(view.jumpRequest);
        // Stays pending until the pages exist and the view has a width, which may be at
        // installation or at a later layout pass.
        m_follow.setPendingOffset(view.initialOffset);
        show(view.source);
        return;
    }
    // Highlight, follow and jump wait for the pages; the requested range is applied when they come.
    if (!m_pages)
        return;

    // The comparison is with the range that was accepted, so one that did not fit the text still
    // counts as different at the next update and is tested again.
    if (view.spokenRange != m_spokenRange) {
        setSpokenRange(m_requestedSpokenRange);
        // Only a highlighted word is followed: a range that fits no text has no place to go to.
        if (m_follow.shouldFollow(view.isPlaying, view.followsPlayback, m_spokenRange.has_value())) {
            // With 800 points visible from 1000, a word from 1600 to 1620 gives 0.75 and 0.775;
            // its bottom is past 0.70, so it is scrolled back to the reading line.
            const auto fraction = visibleFraction(wordRect(*m_spokenRange));
            if (fraction && FollowPolicy::isOutsideComfortBand(fraction->first, fraction->second))
                reveal(wordRect(*m_spokenRange), true);
        }
        updateSpokenWordVisibility();
    }

    // The request is consumed first, and the pause ended with it, even when no word is
    // highlighted; a word that arrives later does not bring the jump back.
    if (m_follow.takeJumpRequest(view.jumpRequest) && m_spokenRange)
        reveal(wordRect(*m_spokenRange), true);
}

void DocumentPagesController::show(const ReadingContent::PagesSource& source)
{
    if (m_layoutToken) {
        m_layoutToken->cancel();
        m_layoutToken.reset();
    }
    m_startPopover.reset();
    m_scroller->stop();

    // The layer is detached before m_text is reset, or the view would be left with a pointer to a
    // destroyed surface.
    m_scrollView->setTextLayer(nullptr, {});
    m_text.reset();
    m_pages.reset();
    m_spokenRange.reset();

    PageSheetsView& sheets = m_scrollView->sheets();
    sheets.pageSetup = source.pageSetup;
    sheets.pageCount = 1;
    // The frame has to match the new page setup before fitWidth() runs, since the magnification is
    // worked out from its width.
    sheets.frame = sheets.frameFor(1);
    m_scrollView->sheetsDidChange();
    fitWidth();

    // The member, the finished handler and the pool task each hold a copy, so a cancel through the
    // member must reach the other two.
    const CancellationToken token;
    m_layoutToken = token;
    const QUuid id = source.id;
    auto* watcher = new QFutureWatcher<std::shared_ptr<const LaidOutPages>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, token, id] {
        watcher->deleteLater();
        std::shared_ptr<const LaidOutPages> pages;
        // A cancelled future has no result to ask for; pages then stays null and the layout is
        // counted as dropped below.
        if (!watcher->future().isCanceled() && watcher->future().resultCount() > 0)
            pages = watcher->future().result();
        // Two checks make a late result harmless: its task was cancelled, or another source is shown.
        if (token.isCancelled() || m_sourceID != id || !pages) {
            Q_EMIT staleLayoutDropped();
            return;
        }
        // Cleared before installing, so that isLayingOut() is already false for whoever listens to
        // pagesInstalled().
        m_layoutToken.reset();
        installPages(std::move(pages));
    });
    // The future is set only after the handler is connected, so a task that finishes quickly is
    // not missed. The builder is copied, so replacing it later does not affect a layout under way.
    watcher->setFuture(QtConcurrent::run([builder = m_layoutBuilder, text = source.text, pageSetup = source.pageSetup,
                                             token]() -> std::shared_ptr<const LaidOutPages> {
        WorkerThreads::prepareCurrent();
        // The only cancellation test on the pool thread: a build that has started runs to its end,
        // and its result is turned away in the finished handler.
        if (token.isCancelled())
            return nullptr;
        return builder(text, pageSetup);
    }));
}

void DocumentPagesController::installPages(std::shared_ptr<const LaidOutPages> pages)
{
    if (!pages || !m_scrollView)
        return;
    m_pages = std::move(pages);
    m_text = std::make_unique<PagedTextSurface>(m_pages);

    PageSheetsView& sheets = m_scrollView->sheets();
    sheets.pageSetup = m_pages->pageLayout().pageSetup();
    sheets.pageCount = m_pages->pageCount();
    sheets.frame = sheets.frameFor(sheets.pageCount);
    m_scrollView->setHighlightColor(m_highlightColor);
    // Any earlier range is cleared before the new text is attached, because offsets count only
    // within their own text; the requested range is checked against the new text further down.
    m_scrollView->setSpokenRange(std::nullopt);
    m_scrollView->setTextLayer(m_text.get(), sheets.textFrameFor(sheets.pageCount));
    m_scrollView->sheetsDidChange();

    // Scaling comes before positioning, as the visible height used to place the opening offset
    // depends on the magnification. The opening offset alone sets the first position: the spoken
    // word is highlighted afterwards without being scrolled to.
    fitWidth();
    applyPendingScrollOffset();
    setSpokenRange(m_requestedSpokenRange);
    updateSpokenWordVisibility();
    Q_EMIT pagesInstalled();
}

std::optional<double> DocumentPagesController::fitWidthTarget(double contentWidth, double sheetsWidth, double current)
{
    // Written as negated comparisons so that NaN is refused along with zero and negative widths.
    if (!(contentWidth > 0) || !(sheetsWidth > 0))
        return std::nullopt;
    // Sheets 600 wide in a content width of 900 give 1.5; a content width of 6000 would give 10
    // and is held at the maximum of 8.
    const double target = std::clamp(
        contentWidth / sheetsWidth, PagesScrollView::minimumMagnification, PagesScrollView::maximumMagnification);
    // A layout pass that finds the width unchanged must not touch the scroll position.
    if (std::abs(current - target) <= 0.0001)
        return std::nullopt;
    return target;
}

void DocumentPagesController::fitWidth()
{
    if (!m_scrollView)
        return;
    const auto target = fitWidthTarget(
        m_scrollView->contentWidth(), m_scrollView->sheets().frame.width(), m_scrollView->magnification());
    if (!target)
        return;
    // Read before the magnification changes, because the bounds change with it; the old top is
    // then combined with the new size and constrained to the document.
    const double top = m_scrollView->bounds().top();
    m_scrollView->setMagnification(*target);
    const QRectF bounds = m_scrollView->bounds();
    m_scrollView->scrollToPoint(
        m_scrollView->constrainBoundsRect(QRectF(0, top, bounds.width(), bounds.height())).topLeft());
    visibleAreaChanged();
}

void DocumentPagesController::layoutDidChange()
{
    fitWidth();
    // Retried on each layout pass, since the pages may have been installed while the view still
    // had no width.
    applyPendingScrollOffset();
    updateSpokenWordVisibility();
    repositionPopover();
}

void DocumentPagesController::applyPendingScrollOffset()
{
    if (!m_follow.pendingOffset() || !m_pages || !m_scrollView)
        return;
    const auto offset = m_follow.takePendingOffset(m_scrollView->bounds().width() > 0);
    if (!offset)
        return;
    // The offset has already been taken here, so a layout pass set off by this scaling finds
    // nothing pending and cannot apply it twice.
    fitWidth();
    if (FollowPolicy::opensAtTop(*offset, m_text->length()))
        m_scroller->scroll(QPointF(0, 0), false);
    else
        reveal(wordRect({ *offset, *offset + 1 }), false);
}

void DocumentPagesController::setSpokenRange(std::optional<OffsetRange> range)
{
    // A range that does not fit is dropped whole, not clipped: in a text of 100 characters, 98 to
    // 100 is accepted and 98 to 101 clears the highlight.
    if (m_text && range && range->start >= 0 && range->length() > 0 && range->end <= m_text->length())
        m_spokenRange = range;
    else
        m_spokenRange.reset();
    if (m_scrollView)
        m_scrollView->setSpokenRange(m_text ? m_spokenRange : std::nullopt);
}

QRectF DocumentPagesController::wordRect(OffsetRange range) const
{
    if (!m_text || !m_scrollView)
        return QRectF(0, 0, 0, 0);
    const QRectF rect = m_text->rectForCharacterRange(range);
    // The surface measures from the text frame's corner, so its offset is added. A null rectangle
    // is returned unmoved, or it would pass for a place at that corner.
    return rect.isNull() ? QRectF(0, 0, 0, 0) : rect.translated(m_scrollView->textFrame().topLeft());
}

void DocumentPagesController::reveal(const QRectF& rect, bool animated)
{
    if (!m_scrollView)
        return;
    const QRectF bounds = m_scrollView->bounds();
    const double h = bounds.height();
    if (h <= 0)
        return;
    // With 800 points visible, a word centred at 1610 gives 1610 − 0.38 × 800 = 1306. Near either
    // end of the document the constraint below wins and the word sits off the reading line.
    const double target = rect.center().y() - FollowPolicy::readingLine * h;
    const QPointF destination
        = m_scrollView->constrainBoundsRect(QRectF(bounds.left(), target, bounds.width(), h)).topLeft();
    if (const auto scroll = FollowPolicy::scrollTo(destination.y(), bounds.top(), h, animated))
        m_scroller->scroll(QPointF(destination.x(), scroll->y), scroll->animated);
}

std::optional<std::pair<double, double>> DocumentPagesController::visibleFraction(const QRectF& rect) const
{
    if (!m_scrollView)
        return std::nullopt;
    const QRectF visible = m_scrollView->documentVisibleRect();
    if (visible.height() <= 0)
        return std::nullopt;
    // Values below 0 or above 1 mean the edge lies above or below the visible area.
    return std::make_pair(
        (rect.top() - visible.top()) / visible.height(), (rect.bottom() - visible.top()) / visible.height());
}

void DocumentPagesController::updateSpokenWordVisibility()
{
    if (!m_scrollView)
        return;
    std::optional<QRectF> word;
    if (m_spokenRange)
        word = wordRect(*m_spokenRange);
    if (!m_follow.noteSpokenWordVisible(FollowPolicy::isWordVisible(word, m_scrollView->documentVisibleRect())))
        return;
    const bool visible = m_follow.isSpokenWordVisible();
    // Queued so that the owner is not called back from inside its own update(). The value is
    // captured now, so quick changes are reported in order, and Qt drops the call if the
    // controller is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, visible] {
            if (m_onSpokenWordVisibilityChange)
                m_onSpokenWordVisibilityChange(visible);
        },
        Qt::QueuedConnection);
}

void DocumentPagesController::suspendFollowing()
{
    m_follow.suspend();
    m_scroller->stop();
}

void DocumentPagesController::visibleAreaChanged()
{
    updateSpokenWordVisibility();
    repositionPopover();
}

void DocumentPagesController::repositionPopover()
{
    if (m_startPopover)
        m_startPopover->reposition();
}

void DocumentPagesController::showStartPopover(OffsetRange word)
{
    if (!m_scrollView)
        return;
    // The old popover is destroyed before the new one is made, so two are never open together.
    m_startPopover.reset();
    QPointer<DocumentPagesController> self(this);
    // The popover is given functions instead of fixed rectangles, so each reposition() finds the
    // word where scrolling and scaling have put it; no rectangle is returned once the text is
    // gone.
    m_startPopover = StartFromHerePopover::show(
        m_scrollView->viewport(),
        [self, word]() -> std::optional<QRectF> {
            if (!self || !self->m_text || !self->m_scrollView)
                return std::nullopt;
            return self->m_scrollView->documentToViewport(self->wordRect(word));
        },
        [self]() -> QRectF {
            if (!self || !self->m_scrollView)
                return {};
            return QRectF(self->m_scrollView->viewport()->rect());
        },
        [self, word] {
            if (self && self->m_onStartFromHere)
                self->m_onStartFromHere(word.start);
        },
        m_scheme);
}

} // namespace lectoria
