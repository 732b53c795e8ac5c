#pragma once

#include "app/ReaderFindRequest.h"
#include "base/async/Clock.h"
#include "speech/OffsetRange.h"
#include "ui/kit/ColorScheme.h"
#include "ui/readers/FollowPolicy.h"
#include "ui/readers/ReaderFindBar.h"
#include "ui/readers/ReaderStyle.h"
#include "ui/readers/ReaderTextView.h"
#include "ui/readers/ReaderView.h"
#include "ui/readers/SmoothScroller.h"
#include "ui/readers/StartFromHerePopover.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace lectoria {

// The text reader: shows the current speech document's text in one style, highlights the spoken
// word, follows it while playing (FollowPolicy), offers the find bar and "Start from here" on a
// clicked word. Its widget (the find bar above the text) is placed by the owner; the controller
// keeps the state that must outlive one update and changes the view only where a value changed.
class ReaderController : public QObject {
    Q_OBJECT
public:
    // The identity of the text shown: a new key replaces the text, the same key never reloads it.
    struct DocumentKey {
        QUuid itemID;
        qint64 length = 0;
        bool operator==(const DocumentKey&) const = default;
    };

    explicit ReaderController(const Clock& clock = BootClock::shared(), QObject* parent = nullptr);
    ~ReaderController() override;

    // The reader's widget; deleted with the controller unless its new parent deleted it first. The
    // controller must not be a child of its own widget.
    QWidget* widget() const { return m_widget; }
    ReaderTextView* textView() const { return m_textView; }
    ReaderFindBar* findBar() const { return m_findBar; }
    SmoothScroller& scroller() { return *m_scroller; }
    FollowPolicy& followPolicy() { return m_follow; }
    StartFromHerePopover* startPopover() const { return m_startPopover.get(); }
    void setColorScheme(ColorScheme scheme);

    // Copies the view's callbacks, then applies its values in order: find bar availability, style,
    // document, spoken word and following, jump request, find request.
    void update(const ReaderView& view);

    const std::optional<DocumentKey>& documentKey() const { return m_documentKey; }
    // The highlighted range: none when the given range does not fit the text.
    const std::optional<OffsetRange>& spokenRange() const { return m_spokenRange; }
    bool isFindBarVisible() const;
    int findMatchCount() const;
    // The current match, counted from 0; -1 without one.
    int currentFindMatch() const { return m_currentMatch; }

    // The user took over scrolling: no following for a while, and a running scroll stops.
    void suspendFollowing();
    void showStartPopover(OffsetRange word);
    void performFindAction(ReaderFindRequest::Action action);

private:
    void applySpokenRange(std::optional<OffsetRange> range);
    void followSpokenWord(bool isPlaying, bool followsPlayback);
    void scrollToRange(OffsetRange range, bool animated);
    void applyPendingScrollOffset();
    void updateSpokenWordVisibility();
    void updateTextBelow();
    void layoutDidChange();
    void visibleAreaChanged();
    void repositionPopover();
    void setSearchable(bool searchable);
    void showFindBar();
    void closeFindBar();
    void search(const QString& needle);
    void moveToMatch(int step);
    void showCurrentMatch();
    void post(std::function<void()> report);

    const Clock& m_clock;
    QPointer<QWidget> m_widget;
    QPointer<ReaderTextView> m_textView;
    QPointer<ReaderFindBar> m_findBar;
    std::unique_ptr<SmoothScroller> m_scroller;
    FollowPolicy m_follow;
    std::optional<DocumentKey> m_documentKey;
    std::optional<ReaderStyle> m_style;
    std::optional<OffsetRange> m_spokenRange;
    std::optional<QUuid> m_lastFindRequestID;
    bool m_isSearchable = false;
    ColorScheme m_scheme = ColorScheme::light;
    std::unique_ptr<StartFromHerePopover> m_startPopover;
    std::shared_ptr<std::vector<OffsetRange>> m_matches;
    int m_currentMatch = -1;

    std::function<void(QUuid)> m_onFindRequestHandled;
    std::function<void(qint64)> m_onStartFromHere;
    std::function<void(bool)> m_onSpokenWordVisibilityChange;
    std::function<void(bool)> m_onTextBelowChange;
};

} // namespace lectoria
