#pragma once

#include "speech/OffsetRange.h"
#include "ui/readers/ReaderStyle.h"
#include "ui/readers/ReaderTextSurface.h"
#include "ui/readers/TextSelection.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

// The reading text in a scrolling view: the surface drawn at a `double` scroll position, the spoken
// word's plates and glyph colour drawn at paint time, selection with the mouse and the keyboard,
// and hooks that tell the controller when the user navigates or scrolls (so it pauses following)
// and when a single click lands on a word. A bare Space is not handled here: it goes on to the
// window. Geometry is in document coordinates (ReaderTextSurface) unless a name says viewport.
class ReaderTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ReaderTextView(QWidget* parent = nullptr);
    ~ReaderTextView() override;

    ReaderTextSurface& surface() { return m_surface; }

    // Shows a new text at the top, without a selection or a spoken word.
    void setText(const QString& text);
    void setStyle(const ReaderStyle& style);
    const ReaderStyle& style() const { return m_surface.style(); }

    // Repaints only the old and the new word's plates, each grown by 1.
    void setSpokenRange(std::optional<OffsetRange> range);
    std::optional<OffsetRange> spokenRange() const { return m_spokenRange; }
    // What the last change of the spoken range asked to repaint, in viewport coordinates.
    const QList<QRect>& lastSpokenRepaint() const { return m_lastSpokenRepaint; }

    // Shown with a width to lay the text out in.
    bool hasWidth() const;
    double scrollY() const { return m_scrollY; }
    // Clamped to the scrollable range (the bottom overscroll included).
    void setScrollY(double y);
    double clipHeight() const;
    double maximumScrollY() const;
    double documentHeight() const { return m_surface.documentHeight(); }
    QRectF visibleRect() const;
    QRectF documentToViewport(const QRectF& rect) const;
    QPointF viewportToDocument(QPointF point) const;

    // Lays out [top, bottom) while what is on screen stays where it is.
    void ensureLayout(qreal top, qreal bottom);
    // The range's rectangle (ReaderTextSurface::rectForCharacterRange), laid out first without moving the view.
    QRectF rectForCharacterRange(OffsetRange range);
    // Scrolls the range into view; reports user navigation first (a find moves the view, not playback).
    void scrollRangeToVisible(OffsetRange range);

    OffsetRange selectedRange() const { return m_selection.range(); }
    void setSelectedRange(OffsetRange range);
    QString selectedText() const;
    void selectAll();
    void copy() const;

    // The bottom `height` points fade out (opaque at the top of the band, 72 % at 0.45, clear at
    // the bottom); 0 draws everything opaque.
    void setBottomFade(double height);
    double bottomFade() const { return m_bottomFade; }

    // Find matches drawn where they are visible; `current` is drawn stronger (-1: none).
    void setFindMatches(std::shared_ptr<const std::vector<OffsetRange>> matches, int current);

    std::function<void(OffsetRange)> onWordClicked;
    std::function<void()> onUserNavigation;
    std::function<void()> onUserScroll;
    std::function<void()> onLayout;
    std::function<void()> onVisibleAreaChanged;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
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
    void updateScrollBar();
    void visibleAreaDidChange();
    void scheduleLayoutReport();
    double paintedScrollY() const;
    void repaintDocumentRects(const QList<QRectF>& rects, QList<QRect>* record);

    ReaderTextSurface m_surface;
    double m_scrollY = 0;
    double m_reportedHeight = -1;
    bool m_layoutReportPending = false;
    bool m_updatingScrollBar = false;
    std::optional<OffsetRange> m_spokenRange;
    QList<QRect> m_lastSpokenRepaint;
    TextSelection m_selection;
    std::shared_ptr<const std::vector<OffsetRange>> m_matches;
    int m_currentMatch = -1;
    double m_bottomFade = 0;
};

} // namespace lectoria
