#pragma once

#include "speech/OffsetRange.h"
#include "ui/readers/PageSheetsView.h"
#include "ui/readers/TextSelection.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

namespace lectoria {

class PagedTextSurface;

// The scroll view of the paged reader: the sheets and, once laid out, the text on them, drawn
// magnified. Like a clip view it keeps its bounds in document (sheets) coordinates: the origin at
// the top left of what is shown and a size of the viewport divided by the magnification. Zoom
// gestures do nothing; only the owner sets the magnification. Reports the user's scrolling,
// navigation and word clicks; a bare Space goes on to the window. Text is selected and copied as in
// the text reader.
class PagesScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double minimumMagnification = 0.05;
    static constexpr double maximumMagnification = 8;

    explicit PagesScrollView(QWidget* parent = nullptr);
    ~PagesScrollView() override;

    PageSheetsView& sheets() { return m_sheets; }
    const PageSheetsView& sheets() const { return m_sheets; }
    // Call after changing the sheets' frame or pages: scroll ranges and the picture follow.
    void sheetsDidChange();

    // The text drawn over the sheets, placed at `frame` (document coordinates); not owned.
    void setTextLayer(PagedTextSurface* surface, const QRectF& frame);
    PagedTextSurface* textLayer() const { return m_text; }
    QRectF textFrame() const { return m_textFrame; }
    void setSpokenRange(std::optional<OffsetRange> range);
    void setHighlightColor(const QColor& color);
    QColor highlightColor() const { return m_highlightColor; }

    // Selected with the mouse (drag, double click, Shift+click) or Select All; copied as plain text.
    OffsetRange selectedRange() const { return m_selection.range(); }
    void setSelectedRange(OffsetRange range);
    QString selectedText() const;
    void selectAll();
    void copy() const;

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_backgroundColor; }
    // Extra room below the last sheet, in viewport points.
    void setBottomInset(double inset);
    double bottomInset() const { return m_bottomInset; }

    double magnification() const { return m_magnification; }
    // Clamped to 0.05 … 8; keeps the bounds' origin (the caller scrolls as it needs).
    void setMagnification(double magnification);
    // The viewport's width, in viewport points.
    double contentWidth() const;

    // The shown part in document coordinates; its origin moves when scrolling.
    QRectF bounds() const;
    // The bounds moved so that they stay inside the document (and its bottom inset).
    QRectF constrainBoundsRect(const QRectF& rect) const;
    void scrollToPoint(QPointF origin);
    // The part of the sheets that is shown: the bounds within the sheets' frame.
    QRectF documentVisibleRect() const;

    // Viewport ↔ document coordinates, through the magnification and the scroll position.
    QPointF viewportToDocument(QPointF point) const;
    QRectF documentToViewport(const QRectF& rect) const;

    // The user scrolled: the wheel over the pages or a scroll bar (called before it scrolls), a drag
    // of a bar, a click on its track or arrows.
    std::function<void()> onUserScroll;
    // The user moved the view with a key.
    std::function<void()> onUserNavigation;
    // After the view's size changed (its layout), posted once per turn of the event loop.
    std::function<void()> onLayout;
    // After every change of the bounds.
    std::function<void()> onVisibleAreaChanged;
    // A single click on a word of the text (text coordinates resolved through the magnification).
    std::function<void(OffsetRange)> onWordClicked;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateScrollBars();
    void scheduleLayoutReport();
    double maximumY(double boundsHeight) const;
    // The caret offset under a viewport point.
    qint64 offsetAt(QPointF viewportPoint) const;

    PageSheetsView m_sheets;
    PagedTextSurface* m_text = nullptr;
    QRectF m_textFrame;
    std::optional<OffsetRange> m_spokenRange;
    QColor m_highlightColor = Qt::transparent;
    QColor m_backgroundColor;
    double m_bottomInset = 0;
    double m_magnification = 1;
    QPointF m_origin;
    bool m_updatingScrollBars = false;
    bool m_layoutReportPending = false;
    TextSelection m_selection;
};

} // namespace lectoria
