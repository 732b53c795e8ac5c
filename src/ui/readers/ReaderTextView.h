#pragma once

#include "speech/OffsetRange.h"
#include "ui/readers/ReaderScrollView.h"
#include "ui/readers/ReaderStyle.h"
#include "ui/readers/ReaderTextSurface.h"

#include <QList>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

// The reading text in a scrolling view: the surface drawn at a `double` scroll position, the spoken
// word's plates and glyph colour drawn at paint time, and a hook for a single click that lands on a
// word. Keys, selection and the reports of the user's scrolling are the ReaderScrollView's.
// Geometry is in document coordinates (ReaderTextSurface) unless a name says viewport.
class ReaderTextView : public ReaderScrollView {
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

    QString selectedText() const;

    // The bottom `height` points fade out (opaque at the top of the band, 72 % at 0.45, clear at
    // the bottom); 0 draws everything opaque.
    void setBottomFade(double height);
    double bottomFade() const { return m_bottomFade; }

    // Find matches drawn where they are visible; `current` is drawn stronger (-1: none).
    void setFindMatches(std::shared_ptr<const std::vector<OffsetRange>> matches, int current);

    std::function<void(OffsetRange)> onWordClicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    std::optional<qint64> selectionOffsetAt(QPointF viewportPoint) override;
    OffsetRange wordBoundsAt(qint64 offset) override;
    qint64 selectableLength() const override { return m_surface.length(); }
    void readText(OffsetRange range, std::function<void(const QString&)> done) override;
    void scrollBy(QPointF delta) override;
    bool scrollForKey(ReaderKey key) override;
    void clicked(QPointF viewportPoint) override;
    void scrollBarsMoved() override;
    void viewportSizeChanged() override;

private:
    void updateScrollBar();
    double paintedScrollY() const;
    void repaintDocumentRects(const QList<QRectF>& rects, QList<QRect>* record);

    ReaderTextSurface m_surface;
    double m_scrollY = 0;
    double m_reportedHeight = -1;
    std::optional<OffsetRange> m_spokenRange;
    QList<QRect> m_lastSpokenRepaint;
    std::shared_ptr<const std::vector<OffsetRange>> m_matches;
    int m_currentMatch = -1;
    double m_bottomFade = 0;
};

} // namespace lectoria
