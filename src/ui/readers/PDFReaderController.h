#pragma once

#include "base/async/Clock.h"
#include "documents/pdf/PDFTextMap.h"
#include "speech/OffsetRange.h"
#include "ui/kit/ColorScheme.h"
#include "ui/readers/FollowPolicy.h"
#include "ui/readers/PDFRangeGeometry.h"
#include "ui/readers/PDFReaderView.h"
#include "ui/readers/ReaderPDFView.h"
#include "ui/readers/SmoothScroller.h"
#include "ui/readers/StartFromHerePopover.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

// The PDF reader: shows a PDF reading as the file's own pages, highlights the spoken word on them
// through the reading text's map, follows it while playing (FollowPolicy), reports whether it is in
// view, scrolls to it on request and offers "Start from here" on a clicked word. The owner places
// `view()`; the controller keeps what must outlive one update and acts only on what changed.
class PDFReaderController : public QObject {
    Q_OBJECT
public:
    explicit PDFReaderController(const Clock& clock = BootClock::shared(), QObject* parent = nullptr);
    ~PDFReaderController() override;

    // Deleted with the controller unless its new parent deleted it first.
    ReaderPDFView* view() const { return m_view; }
    SmoothScroller& scroller() { return *m_scroller; }
    FollowPolicy& followPolicy() { return m_follow; }
    StartFromHerePopover* startPopover() const { return m_startPopover.get(); }
    // The popover's and the scroll indicators' colours.
    void setColorScheme(ColorScheme scheme);

    // In this order: callbacks, background, bottom inset, the file (a new one opens at the initial
    // offset), the source, the colour, the highlight, following, the visibility report, the jump
    // request. Without a change of spoken range, source or colour only the jump request is looked at.
    void update(const PDFReaderView& view);

    const std::optional<QUrl>& fileURL() const { return m_fileURL; }
    const std::optional<QUuid>& sourceID() const { return m_sourceID; }
    const std::optional<OffsetRange>& spokenRange() const { return m_spokenRange; }
    const QColor& highlightColor() const { return m_highlightColor; }
    std::optional<qint64> pendingScrollOffset() const { return m_follow.pendingOffset(); }

    // The spoken word's boxes (page points) and their union in document coordinates; none while
    // no page it touches is known.
    std::vector<PDFRangeGeometry::PageRect> selections(OffsetRange range);
    std::optional<QRectF> documentRect(OffsetRange range);
    // The box of the one character an offset lands on (the next mapped one when it falls between
    // pieces); none past the end or while its page is not known.
    std::optional<QRectF> documentRectForOffset(qint64 offset);
    // Puts the box's middle 0.38 of the visible height below its top, as far as the pages allow.
    void reveal(const QRectF& rect, bool animated);

    void suspendFollowing();
    void showStartPopover(QPointF viewportPoint);

private:
    void applyHighlight();
    void follow();
    void applyPendingScrollOffset();
    void updateSpokenWordVisibility();
    void layoutDidChange();
    void visibleAreaChanged();
    void detailsArrived(qint64 page);
    void post(std::function<void()> report);

    QPointer<ReaderPDFView> m_view;
    std::unique_ptr<SmoothScroller> m_scroller;
    FollowPolicy m_follow;
    std::optional<QUrl> m_fileURL;
    std::optional<QUuid> m_sourceID;
    std::shared_ptr<const ReadingContent::PDFSource> m_source;
    std::optional<OffsetRange> m_spokenRange;
    QColor m_highlightColor = Qt::transparent;
    double m_bottomInset = 0;
    bool m_isPlaying = false;
    bool m_followsPlayback = false;
    // Pages whose details the spoken word or the opening offset wait for.
    std::vector<qint64> m_awaitedPages;
    ColorScheme m_scheme = ColorScheme::light;
    std::unique_ptr<StartFromHerePopover> m_startPopover;

    std::function<void(qint64)> m_onStartFromHere;
    std::function<void(bool)> m_onSpokenWordVisibilityChange;
};

} // namespace lectoria
