/*
 * Runs the text reader: a find bar above a text view, kept in step with the ReaderView values
 * passed to update(). update() compares each value with what was applied before and acts only on
 * differences, so it can be called often. A new document is opened at its offset, the spoken word
 * is highlighted and, if the follow policy agrees, scrolled to. The text view calls back on
 * layout, scrolling and clicks; reports to the creator leave through post(), after the current
 * call has finished. Search keeps a match list and a current index, which the find bar and text
 * view both display.
 */
#include "ui/readers/ReaderController.h"

#include "ui/kit/ScrollIndicators.h"
#include "ui/readers/ReaderFindBar.h"
#include "ui/readers/ReaderTextView.h"
#include "ui/readers/SmoothScroller.h"
#include "ui/readers/StartFromHerePopover.h"

#include <QVBoxLayout>
#include <QWidget>

namespace lectoria {

ReaderController::ReaderController(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_follow(clock)
{
    auto* widget = new QWidget;
    widget->setAccessibleName(QStringLiteral("Reader"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* findBar = new ReaderFindBar(widget);
    findBar->hide();
    auto* textView = new ReaderTextView(widget);
    column->addWidget(findBar);
    column->addWidget(textView, 1);
    m_widget = widget;
    m_findBar = findBar;
    m_textView = textView;
    // Slim indicators, as everywhere else in the window, not Fusion's full bars.
    useScrollIndicators(textView, m_scheme);

    m_scroller = std::make_unique<SmoothScroller>(
        textView, [textView] { return QPointF(0, textView->scrollY()); },
        [textView](QPointF point) { textView->setScrollY(point.y()); }, clock);

    QPointer<ReaderController> self(this);
    textView->onWordClicked = [self](OffsetRange word) {
        if (self)
            self->showStartPopover(word);
    };
    textView->onLayout = [self] {
        if (self)
            self->layoutDidChange();
    };
    textView->onVisibleAreaChanged = [self] {
        if (self)
            self->visibleAreaChanged();
    };
    textView->onUserScroll = [self] {
        if (self)
            self->suspendFollowing();
    };
    textView->onUserNavigation = [self] {
        if (self)
            self->suspendFollowing();
    };

    connect(findBar, &ReaderFindBar::searchTextChanged, this, &ReaderController::search);
    connect(findBar, &ReaderFindBar::nextRequested, this, [this] { moveToMatch(1); });
    connect(findBar, &ReaderFindBar::previousRequested, this, [this] { moveToMatch(-1); });
    connect(findBar, &ReaderFindBar::closeRequested, this, &ReaderController::closeFindBar);
}

ReaderController::~ReaderController()
{
    // The popover is anchored to the text view's viewport, so it goes first. The callbacks are
    // then cleared so that tearing down the view calls nothing here, and deleting m_widget takes
    // the find bar and text view with it.
    m_startPopover.reset();
    if (m_textView) {
        m_textView->onWordClicked = nullptr;
        m_textView->onLayout = nullptr;
        m_textView->onVisibleAreaChanged = nullptr;
        m_textView->onUserScroll = nullptr;
        m_textView->onUserNavigation = nullptr;
    }
    delete m_widget;
}

void ReaderController::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    if (m_findBar)
        m_findBar->setScheme(scheme);
    useScrollIndicators(m_textView, scheme);
}

// Queued, so a report cannot re-enter update() or a layout pass. Qt drops the call if this object
// is destroyed first. Each report looks up its callback when it runs and so uses the one from the
// latest update().
void ReaderController::post(std::function<void()> report)
{
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

void ReaderController::update(const ReaderView& view)
{
    m_onFindRequestHandled = view.onFindRequestHandled;
    m_onStartFromHere = view.onStartFromHere;
    m_onSpokenWordVisibilityChange = view.onSpokenWordVisibilityChange;
    m_onTextBelowChange = view.onTextBelowChange;
    if (!m_textView)
        return;

    if (view.isSearchable != m_isSearchable)
        setSearchable(view.isSearchable);

    std::optional<DocumentKey> key;
    if (view.document)
        key = DocumentKey { view.document->itemID, view.document->length };
    // The same item with another length counts as a new document, and no document at all is an
    // empty key.
    bool keysEqual = key == m_documentKey;

    const bool styleChanged = !m_style || *m_style != view.style;
    if (styleChanged) {
        m_style = view.style;
        // Kept text is laid out again only when the style shapes it differently.
        m_textView->setStyle(view.style);
    }

    // State tied to the old text goes before setText: the highlight, the suspended following, the
    // popover and a running scroll. The search is repeated afterwards because the old matches are
    // offsets into the old text.
    if (!keysEqual) {
        m_documentKey = key;
        m_spokenRange.reset();
        m_textView->setSpokenRange(std::nullopt);
        m_follow.clearSuspension();
        m_startPopover.reset();
        m_scroller->stop();
        m_textView->setText(view.document ? view.document->text : QString());
        if (m_findBar && m_findBar->isVisible())
            search(m_findBar->searchText());
        m_follow.setPendingOffset(view.initialOffset);
        // Tried at once and again from layoutDidChange, since a view that has no width yet cannot
        // place the offset.
        applyPendingScrollOffset();
    }

    // A new style can move the word, so the range is applied again even if it is equal. A change
    // of isPlaying or followsPlayback alone does not scroll; it counts from the next word on.
    if (view.spokenRange != m_spokenRange || !keysEqual || styleChanged) {
        applySpokenRange(view.spokenRange);
        followSpokenWord(view.isPlaying, view.followsPlayback);
    }

    // takeJumpRequest stands first so that it sees the counter on every update, also when there is
    // no spoken word to scroll to.
    if (m_follow.takeJumpRequest(view.jumpRequest) && m_spokenRange)
        scrollToRange(*m_spokenRange, true);

    if (view.isSearchable && view.findRequest && view.findRequest->id != m_lastFindRequestID) {
        const QUuid id = view.findRequest->id;
        // Remembered before the action runs, because the creator may pass the same request again
        // until it hears that it was handled. Coming last in update(), the action searches the new
        // document's text.
        m_lastFindRequestID = id;
        performFindAction(view.findRequest->action);
        post([this, id] {
            if (m_onFindRequestHandled)
                m_onFindRequestHandled(id);
        });
    }
}

void ReaderController::applySpokenRange(std::optional<OffsetRange> range)
{
    if (!m_style)
        return;
    // Only a range inside the text is highlighted (and followed).
    const qint64 length = m_textView->surface().length();
    // The end is exclusive: in a text of length 100, 95 to 100 is kept, while 95 to 101 is dropped
    // whole, not cut short.
    if (range && (range->start < 0 || range->length() < 1 || range->end > length))
        range.reset();
    m_spokenRange = range;
    m_textView->setSpokenRange(range);
}

void ReaderController::followSpokenWord(bool isPlaying, bool followsPlayback)
{
    // The range is dereferenced on a yes, so shouldFollow must answer no when its third argument
    // is false. An open find bar is passed in too, as following would pull the view away from a
    // match.
    if (m_follow.shouldFollow(isPlaying, followsPlayback, m_spokenRange.has_value(), isFindBarVisible())) {
        const QRectF word = m_textView->rectForCharacterRange(*m_spokenRange);
        if (FollowPolicy::isOutsideComfortBand(word, m_textView->visibleRect()))
            scrollToRange(*m_spokenRange, true);
    }
    // Needed even without a scroll: a word that moves on while following is off can leave the
    // view.
    updateSpokenWordVisibility();
}

void ReaderController::scrollToRange(OffsetRange range, bool animated)
{
    const double h = m_textView->clipHeight();
    if (h <= 0)
        return;
    // Measure the word only once the text around it is laid out, so the estimate above it is right.
    const QRectF estimate = m_textView->rectForCharacterRange(range);
    // Lays out one view height on each side: with the word's centre at 5000 and a height of 600,
    // from 4400 to 5600. The rectangle is then read again, since this can shift it.
    m_textView->ensureLayout(estimate.center().y() - h, estimate.center().y() + h);
    const QRectF word = m_textView->rectForCharacterRange(range);
    const auto target = FollowPolicy::readingLineTarget(word, h, m_textView->documentHeight());
    if (!target)
        return;
    if (const auto scroll = FollowPolicy::scrollTo(*target, m_textView->scrollY(), h, animated))
        m_scroller->scroll(QPointF(0, scroll->y), scroll->animated);
}

void ReaderController::applyPendingScrollOffset()
{
    const auto offset = m_follow.takePendingOffset(m_textView->hasWidth());
    if (!offset)
        return;
    if (FollowPolicy::opensAtTop(*offset, m_textView->surface().length()))
        m_scroller->scroll(QPointF(0, 0), false);
    else
        scrollToRange({ *offset, *offset }, false);
}

void ReaderController::updateSpokenWordVisibility()
{
    std::optional<QRectF> word;
    if (m_spokenRange)
        word = m_textView->rectForCharacterRange(*m_spokenRange);
    // Posts only when the noted state changes, so scrolling within the same state sends no stream
    // of reports. The value is captured now, so each report carries the state that caused it.
    if (m_follow.noteSpokenWordVisible(FollowPolicy::isWordVisible(word, m_textView->visibleRect()))) {
        const bool visible = m_follow.isSpokenWordVisible();
        post([this, visible] {
            if (m_onSpokenWordVisibilityChange)
                m_onSpokenWordVisibilityChange(visible);
        });
    }
}

void ReaderController::updateTextBelow()
{
    // One unit of slack absorbs fractional heights: with a document of 1000 and a visible bottom
    // at 999.5, 999 is not greater, so the end counts as reached.
    const bool below = m_textView->documentHeight() - 1 > m_textView->visibleRect().bottom();
    if (m_follow.noteTextBelow(below)) {
        post([this, below] {
            if (m_onTextBelowChange)
                m_onTextBelowChange(below);
        });
    }
}

void ReaderController::layoutDidChange()
{
    // The opening scroll comes first, so that the reports below and the popover are based on the
    // position it leads to.
    applyPendingScrollOffset();
    updateTextBelow();
    updateSpokenWordVisibility();
    repositionPopover();
}

void ReaderController::visibleAreaChanged()
{
    updateSpokenWordVisibility();
    updateTextBelow();
    repositionPopover();
}

void ReaderController::repositionPopover()
{
    if (m_startPopover)
        m_startPopover->reposition();
}

// Stopping the scroller matters as much as the suspension: a running animation would go on moving
// the view against the user.
void ReaderController::suspendFollowing()
{
    m_follow.suspend();
    m_scroller->stop();
}

void ReaderController::showStartPopover(OffsetRange word)
{
    m_startPopover.reset();
    QPointer<ReaderController> self(this);
    // The popover gets functions, not fixed rectangles. The word is kept as offsets and measured
    // on each call, so reposition() finds it after a scroll or a new layout.
    m_startPopover = StartFromHerePopover::show(
        m_textView->viewport(),
        [self, word]() -> std::optional<QRectF> {
            if (!self || !self->m_textView)
                return std::nullopt;
            return self->m_textView->documentToViewport(self->m_textView->rectForCharacterRange(word));
        },
        [self]() -> QRectF {
            if (!self || !self->m_textView)
                return {};
            return QRectF(self->m_textView->viewport()->rect());
        },
        [self, word] {
            if (self && self->m_onStartFromHere)
                self->m_onStartFromHere(word.start);
        },
        m_scheme);
}

bool ReaderController::isFindBarVisible() const
{
    // isHidden() looks at the bar's own flag only, so the answer holds even while the window
    // itself is not shown.
    return m_findBar && !m_findBar->isHidden();
}

int ReaderController::findMatchCount() const
{
    return m_matches ? static_cast<int>(m_matches->size()) : 0;
}

void ReaderController::setSearchable(bool searchable)
{
    m_isSearchable = searchable;
    if (!searchable && isFindBarVisible())
        closeFindBar();
}

void ReaderController::showFindBar()
{
    if (!m_findBar)
        return;
    const bool wasHidden = m_findBar->isHidden();
    m_findBar->show();
    m_findBar->focusField();
    // closeFindBar dropped the matches but left the text in the field, so a reopened bar has to
    // search again. A bar that is already open only gets the focus.
    if (wasHidden && !m_findBar->searchText().isEmpty())
        search(m_findBar->searchText());
}

void ReaderController::closeFindBar()
{
    if (!m_findBar)
        return;
    m_findBar->hide();
    // Null means no search is active, unlike an empty list, which is a search without hits;
    // performFindAction relies on the difference.
    m_matches.reset();
    m_currentMatch = -1;
    m_textView->setFindMatches(nullptr, -1);
    m_textView->setFocus(Qt::OtherFocusReason);
}

void ReaderController::performFindAction(ReaderFindRequest::Action action)
{
    switch (action) {
    case ReaderFindRequest::Action::showFindInterface:
        showFindBar();
        break;
    case ReaderFindRequest::Action::nextMatch:
    case ReaderFindRequest::Action::previousMatch:
        if (!m_findBar || m_findBar->searchText().isEmpty()) {
            showFindBar();
            break;
        }
        if (isFindBarVisible() && m_matches) {
            moveToMatch(action == ReaderFindRequest::Action::nextMatch ? 1 : -1);
        } else {
            // The last search goes on from where it was, with the bar shown again.
            const int previous = m_currentMatch;
            m_findBar->show();
            search(m_findBar->searchText());
            // search() has just chosen a match of its own. After closeFindBar the saved index is
            // -1, so that choice, made from the selection, stands and the step below moves on from
            // it. The modulo keeps a saved index inside a shorter list: 7 with 3 matches becomes
            // 1.
            if (previous >= 0 && m_matches && !m_matches->empty())
                m_currentMatch = previous % static_cast<int>(m_matches->size());
            moveToMatch(action == ReaderFindRequest::Action::nextMatch ? 1 : -1);
        }
        break;
    }
}

void ReaderController::search(const QString& needle)
{
    // A new list instead of a cleared one, because the text view was handed a shared pointer to
    // the last. Matches do not overlap: "aa" in "aaaa" is found at 0 and 2.
    m_matches = std::make_shared<std::vector<OffsetRange>>();
    m_currentMatch = -1;
    const QString& text = m_textView->surface().text();
    if (!needle.isEmpty()) {
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
            m_matches->push_back({ at, at + needle.size() });
    }
    if (!m_matches->empty()) {
        // Incremental: the first match from the selection, else from the top of the view.
        const OffsetRange selection = m_textView->selectedRange();
        const qint64 origin = !selection.isEmpty()
            ? selection.start
            : m_textView->surface().offsetAt(QPointF(0, m_textView->visibleRect().top()));
        auto it = std::lower_bound(m_matches->begin(), m_matches->end(), origin,
            [](const OffsetRange& match, qint64 offset) { return match.start < offset; });
        // With matches at 10, 40 and 90, an origin of 50 gives index 2; an origin of 95 is past
        // them all and wraps to 0.
        m_currentMatch = it == m_matches->end() ? 0 : static_cast<int>(it - m_matches->begin());
    }
    showCurrentMatch();
}

void ReaderController::moveToMatch(int step)
{
    if (!m_matches || m_matches->empty()) {
        showCurrentMatch();
        return;
    }
    const int count = static_cast<int>(m_matches->size());
    // Adding count keeps the sum from going negative: of 5 matches, a step back from 0 gives 4.
    // With no current match, a step forward gives the first and a step back the last.
    m_currentMatch = ((m_currentMatch < 0 ? (step > 0 ? -1 : 0) : m_currentMatch) + step + count) % count;
    showCurrentMatch();
}

void ReaderController::showCurrentMatch()
{
    const int total = findMatchCount();
    // The status counts from 1, so an index of -1 shows as 0.
    if (m_findBar)
        m_findBar->setMatchStatus(m_currentMatch + 1, total);
    m_textView->setFindMatches(m_matches, m_currentMatch);
    if (m_currentMatch >= 0 && m_currentMatch < total) {
        const OffsetRange match = (*m_matches)[static_cast<std::size_t>(m_currentMatch)];
        // The selection is also where the next search() starts, so typing another letter stays on
        // this match as long as it still fits.
        m_textView->setSelectedRange(match);
        m_textView->scrollRangeToVisible(match);
    }
}

} // namespace lectoria
