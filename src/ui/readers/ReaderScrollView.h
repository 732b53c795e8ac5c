#pragma once

#include "speech/OffsetRange.h"
#include "ui/readers/ReaderUserInput.h"
#include "ui/readers/TextSelection.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QPointF>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace lectoria {

// What the three readers (text, PDF pages, laid-out pages) share as scroll areas: the keys (a line,
// a page, either end; Copy and Select All ahead of the window's shortcuts; a bare Space left to the
// window), the wheel, the mouse selection (a drag, a double-clicked word, Shift+click, Select All)
// with its Copy and Select All menu, the selection's clipboards (Ctrl+C the clipboard; a finished
// selection the primary selection, which a middle click pastes elsewhere), and the reports of the
// user's own scrolling and navigation. A reader says where a point falls in its text, how its view
// moves and how its selected text reads; it draws its selection itself.
class ReaderScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReaderScrollView(QWidget* parent = nullptr);
    ~ReaderScrollView() override;

    bool hasSelection() const { return !m_selection.isEmpty(); }
    OffsetRange selectedRange() const { return m_selection.range(); }
    void setSelectedRange(OffsetRange range);
    void clearSelection();
    // Selects the whole text and makes it the primary selection.
    void selectAll();
    // Puts the selected text on the clipboard (when the reader has it later, then).
    void copy();

    // The user scrolled: the wheel over the view or a scroll bar (called before it scrolls), a drag
    // of a bar, a click on its track or arrows.
    std::function<void()> onUserScroll;
    // A key the user pressed in the view (all but a bare Space and modifiers alone), before it moves.
    std::function<void()> onUserNavigation;
    // The view was laid out anew (shown, resized, or its content measured).
    std::function<void()> onLayout;
    // After every change of the part shown.
    std::function<void()> onVisibleAreaChanged;
    // Selected text went to the clipboard (Ctrl+C or Copy).
    std::function<void()> onCopied;

protected:
    // The selection offset at a viewport point; none where there is no text to select yet.
    virtual std::optional<qint64> selectionOffsetAt(QPointF viewportPoint) = 0;
    // The word around a selection offset, for a double click.
    virtual OffsetRange wordBoundsAt(qint64 offset) = 0;
    // The length of the selectable text, in selection offsets.
    virtual qint64 selectableLength() const = 0;
    // Hands the text of `range` to `done`, at once or once it has been read; a later call or new
    // content may drop an earlier one.
    virtual void readText(OffsetRange range, std::function<void(const QString&)> done) = 0;
    // Moves the view by `delta` in viewport points (positive: towards the end).
    virtual void scrollBy(QPointF delta) = 0;
    // Moves the view for a line, page or end key; false leaves the key to others.
    virtual bool scrollForKey(ReaderKey key) = 0;
    // A plain click, which selected nothing with nothing selected before, at a viewport point.
    virtual void clicked(QPointF) { }
    // A scroll bar moved under the user's hand (not while the view sets the bars itself).
    virtual void scrollBarsMoved() { }
    // The viewport was shown or resized.
    virtual void viewportSizeChanged() { }
    // The deferred layout report is due (scheduleLayoutReport).
    virtual void reportLayout();
    // One wheel step in viewport points.
    virtual double wheelStep() const;
    // How far the pointer may move with the button down and still click (0: any move drags).
    virtual int clickTolerance() const { return 0; }

    // A new text of `length` selection offsets: nothing selected, no text asked for on its way.
    void resetSelection(qint64 length);
    // Calls onLayout once after this turn of the event loop, never from inside a paint.
    void scheduleLayoutReport();
    // Moving the bars while `change` runs is the view's own doing, not the user's.
    void updateScrollBars(const std::function<void()>& change);
    void visibleAreaDidChange();

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void selectionChanged();
    // Hands the selected text to the clipboard of `mode`; the newest request for a mode wins.
    void publishSelection(QClipboard::Mode mode);

    TextSelection m_selection;
    bool m_dragged = false;
    QPointF m_pressPoint;
    bool m_updatingScrollBars = false;
    bool m_layoutReportPending = false;
    std::map<QClipboard::Mode, quint64> m_textRequests;
};

} // namespace lectoria
