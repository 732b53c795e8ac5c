#pragma once

#include "base/async/CancellationToken.h"
#include "base/async/Clock.h"
#include "documents/layout/LaidOutPages.h"
#include "speech/OffsetRange.h"
#include "ui/kit/ColorScheme.h"
#include "ui/readers/DocumentPagesView.h"
#include "ui/readers/FollowPolicy.h"
#include "ui/readers/PagedTextSurface.h"
#include "ui/readers/PagesScrollView.h"
#include "ui/readers/SmoothScroller.h"
#include "ui/readers/StartFromHerePopover.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

// The paged reader: a Word, OpenDocument or EPUB reading shown as white sheets of its paper size,
// scaled to the view's width, with the document's own formatted text laid out on them. The layout
// is built off the GUI thread (one blank sheet stands in meanwhile) and dropped when it is no
// longer wanted. Highlights the spoken word, follows it while playing (FollowPolicy), reports
// whether it is visible and offers "Start from here" on a clicked word. Reading offsets are
// offsets into the source's text.
class DocumentPagesController : public QObject {
    Q_OBJECT
public:
    // Lays a document out; runs on a pool thread.
    using LayoutBuilder
        = std::function<std::shared_ptr<const LaidOutPages>(SharedAttributedText text, const PageSetup& pageSetup)>;

    explicit DocumentPagesController(const Clock& clock = BootClock::shared(), QObject* parent = nullptr);
    ~DocumentPagesController() override;

    // The reader's widget; deleted with the controller unless its new parent deleted it first.
    PagesScrollView* scrollView() const { return m_scrollView; }
    // The popover's and the scroll indicators' colours.
    void setColorScheme(ColorScheme scheme);
    // Replaces how documents are laid out (tests hold layouts back with it).
    void setLayoutBuilder(LayoutBuilder builder) { m_layoutBuilder = std::move(builder); }

    // Copies the view's callbacks, then applies its values in order: background, bottom inset,
    // highlight colour, a new source, the spoken word and following, the jump request.
    void update(const DocumentPagesView& view);

    const std::optional<QUuid>& sourceID() const { return m_sourceID; }
    const std::shared_ptr<const LaidOutPages>& pages() const { return m_pages; }
    PagedTextSurface* textSurface() const { return m_text.get(); }
    const std::optional<OffsetRange>& spokenRange() const { return m_spokenRange; }
    const std::optional<OffsetRange>& requestedSpokenRange() const { return m_requestedSpokenRange; }
    FollowPolicy& followPolicy() { return m_follow; }
    SmoothScroller& scroller() { return *m_scroller; }
    StartFromHerePopover* startPopover() const { return m_startPopover.get(); }
    bool isLayingOut() const { return m_layoutToken.has_value(); }

    // The magnification that fits sheets `sheetsWidth` wide into `contentWidth` (within 0.05 … 8),
    // or none when either width is not positive or it differs from `current` by 0.0001 or less.
    static std::optional<double> fitWidthTarget(double contentWidth, double sheetsWidth, double current);

    // Scales the sheets to the view's width, keeping the line at the top and scrolling fully left.
    void fitWidth();
    // After every layout of the scroll view.
    void layoutDidChange();
    void installPages(std::shared_ptr<const LaidOutPages> pages);
    void setSpokenRange(std::optional<OffsetRange> range);
    // Scrolls so the rectangle's middle sits at the reading line (document coordinates).
    void reveal(const QRectF& rect, bool animated);
    // The rectangle's top and bottom as fractions of the visible height from its top.
    std::optional<std::pair<double, double>> visibleFraction(const QRectF& rect) const;
    // The rectangle of a range in sheets coordinates; the zero rectangle before the pages exist.
    QRectF wordRect(OffsetRange range) const;
    void updateSpokenWordVisibility();
    // The user took over scrolling: no following for a while, and a running scroll stops.
    void suspendFollowing();
    void showStartPopover(OffsetRange word);

Q_SIGNALS:
    // The laid-out pages of the current source are shown.
    void pagesInstalled();
    // A finished layout was dropped: cancelled, or for a source no longer shown.
    void staleLayoutDropped();

private:
    void show(const ReadingContent::PagesSource& source);
    void applyPendingScrollOffset();
    void visibleAreaChanged();
    void repositionPopover();

    const Clock& m_clock;
    QPointer<PagesScrollView> m_scrollView;
    std::shared_ptr<const LaidOutPages> m_pages;
    std::unique_ptr<PagedTextSurface> m_text;
    std::optional<CancellationToken> m_layoutToken;
    LayoutBuilder m_layoutBuilder;
    std::optional<QUuid> m_sourceID;
    std::optional<OffsetRange> m_spokenRange;
    std::optional<OffsetRange> m_requestedSpokenRange;
    QColor m_highlightColor = Qt::transparent;
    FollowPolicy m_follow;
    std::unique_ptr<SmoothScroller> m_scroller;
    std::unique_ptr<StartFromHerePopover> m_startPopover;
    ColorScheme m_scheme = ColorScheme::light;

    std::function<void(qint64)> m_onStartFromHere;
    std::function<void(bool)> m_onSpokenWordVisibilityChange;
};

} // namespace lectoria
