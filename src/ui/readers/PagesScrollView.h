#pragma once

#include "speech/OffsetRange.h"
#include "ui/readers/PageSheetsView.h"
#include "ui/readers/ReaderScrollView.h"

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
// gestures do nothing; only the owner sets the magnification. Reports word clicks; keys, selection
// and the reports of the user's scrolling are the ReaderScrollView's.
class PagesScrollView : public ReaderScrollView {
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

    QString selectedText() const;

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

    // A single click on a word of the text (text coordinates resolved through the magnification).
    std::function<void(OffsetRange)> onWordClicked;

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The caret offset under a viewport point.
    std::optional<qint64> selectionOffsetAt(QPointF viewportPoint) override;
    OffsetRange wordBoundsAt(qint64 offset) override;
    qint64 selectableLength() const override;
    void readText(OffsetRange range, std::function<void(const QString&)> done) override;
    void scrollBy(QPointF delta) override;
    bool scrollForKey(ReaderKey key) override;
    void clicked(QPointF viewportPoint) override;
    void scrollBarsMoved() override;
    void viewportSizeChanged() override;
    void reportLayout() override;

private:
    void updateScrollBars();
    double maximumY(double boundsHeight) const;

    PageSheetsView m_sheets;
    PagedTextSurface* m_text = nullptr;
    QRectF m_textFrame;
    std::optional<OffsetRange> m_spokenRange;
    QColor m_highlightColor = Qt::transparent;
    QColor m_backgroundColor;
    double m_bottomInset = 0;
    double m_magnification = 1;
    QPointF m_origin;
};

} // namespace lectoria
