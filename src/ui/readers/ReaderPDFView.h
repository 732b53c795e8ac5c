#pragma once

#include "ui/readers/PDFPageDetails.h"
#include "ui/readers/PDFPageStack.h"
#include "ui/readers/PDFRangeGeometry.h"
#include "ui/readers/PDFRenderCache.h"
#include "ui/readers/PDFRenderWorker.h"
#include "ui/readers/ReaderScrollView.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;

namespace lectoria {

// A PDF's own pages one below the other, fitted to the width, in a scrolling view. The file is
// opened, and pages drawn and read, by the view's PDFRenderWorker; a page shows as a white sheet
// until its picture arrives (or says it could not be drawn), and only the pictures of pages near the visible area are
// asked for (held within PDFRenderCache's budget of bytes). Boxes given in page points (the spoken word, the selection)
// are drawn over the held pictures, never into them, so changing them redraws nothing but their area. Keys and
// selection are the ReaderScrollView's; a selection spans pages, and its text is read by the worker when a page it
// covers is not held. Geometry is in document coordinates (PDFPageStack) unless a name says viewport.
class ReaderPDFView : public ReaderScrollView {
    Q_OBJECT
public:
    struct WordHit {
        qint64 page = 0;
        PDFPageDetails::TextRange range;
        bool operator==(const WordHit&) const = default;
    };
    struct Position {
        qint64 page = 0;
        qint64 location = 0;
        auto operator<=>(const Position&) const = default;
    };

    explicit ReaderPDFView(QWidget* parent = nullptr, const PDFWorkLimits& limits = PDFWorkLimits::standard());
    ~ReaderPDFView() override;

    // Opens the file anew, at the top; an empty path shows no document. `pageSizes`, when given,
    // are the file's pages as shown, measured already.
    void setDocument(const QString& path, std::shared_ptr<const std::vector<QSizeF>> pageSizes = nullptr);
    const QString& documentPath() const { return m_path; }
    // The file is open and its pages are known.
    bool hasDocument() const { return m_stack.pageCount() > 0; }
    // The file is still being opened.
    bool isOpening() const { return m_opening; }
    // Pages are known and the view has a size to lay them out in.
    bool isLaidOut() const;
    const PDFPageStack& pageStack() const { return m_stack; }

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }
    // Room below the last page, so nothing needs to hide behind what the owner lays over the bottom.
    void setBottomInset(double inset);
    double bottomInset() const { return m_bottomInset; }

    double scrollY() const { return m_scrollY; }
    void setScrollY(double y);
    double clipHeight() const;
    double documentHeight() const;
    double maximumScrollY() const;
    QRectF visibleRect() const;
    QRectF documentToViewport(const QRectF& rect) const;
    QPointF viewportToDocument(QPointF point) const;

    // The details of a page if known (made the most recently used), else null.
    std::shared_ptr<const PDFPageDetails> details(qint64 page);
    // Asks the worker for the details of the pages not known yet; `onDetails` tells when each arrives.
    void requestDetails(const std::vector<qint64>& pages);
    PDFRangeGeometry::DetailsLookup detailsLookup();
    // A box on a page in document coordinates.
    QRectF documentRect(const PDFRangeGeometry::PageRect& rect) const;

    // The spoken word's boxes and colour; repaints only the old and the new boxes.
    void setSpokenRects(std::vector<PDFRangeGeometry::PageRect> rects, const QColor& color);
    const std::vector<PDFRangeGeometry::PageRect>& spokenRects() const { return m_spokenRects; }
    const QColor& spokenColor() const { return m_spokenColor; }
    // What the last change of the spoken boxes asked to repaint, in viewport coordinates.
    const QList<QRect>& lastSpokenRepaint() const { return m_lastSpokenRepaint; }

    // The word under a viewport point, on the page under it: not on links, only words with a letter
    // or digit, within the word's box grown by 4 × 2 points.
    std::optional<WordHit> wordHit(QPointF viewportPoint);
    // A range of a page's text in viewport coordinates; none while the page's details are unknown.
    std::optional<QRectF> viewRect(qint64 page, const PDFPageDetails::TextRange& range);

    // Selection offsets: a position on a page's text as one number, so that one TextSelection
    // spans the pages (no page's text comes near 2^32 units).
    static constexpr qint64 pageStride = qint64(1) << 32;
    static qint64 selectionOffset(Position position) { return position.page * pageStride + position.location; }
    static Position selectionPosition(qint64 offset) { return { offset / pageStride, offset % pageStride }; }

    void setSelection(Position anchor, Position focus);
    // The selected text, the pages' parts joined by line breaks; none while a page it spans is not
    // read (a copy then has the worker read them).
    std::optional<QString> selectedText();

    // A page whose drawing went past its bounds (or failed) shows as a sheet that says so, and is not
    // drawn again while the file is shown.
    bool isUndrawable(qint64 page) const { return m_undrawable.count(page) > 0; }
    static QString undrawablePageText();

    const PDFRenderCache& renderCache() const { return m_cache; }
    const PDFRenderWorker& worker() const { return m_worker; }
    // The worker's results come in here; a result for another document or an older scale is dropped.
    void deliverRendered(const PDFRenderWorker::Rendered& rendered);
    void deliverDetails(quint64 document, const std::shared_ptr<const PDFPageDetails>& details);
    quint64 documentGeneration() const { return m_document; }

    std::function<void(qint64 page)> onDetails;
    // A click that selected nothing, with no selection before it, in viewport coordinates.
    std::function<void(QPointF)> onClicked;

    static constexpr int detailsCapacity = 64;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The selection offset nearest a viewport point: on the nearest page, its start while the
    // page's words are not read yet.
    std::optional<qint64> selectionOffsetAt(QPointF viewportPoint) override;
    OffsetRange wordBoundsAt(qint64 offset) override;
    qint64 selectableLength() const override { return m_stack.pageCount() * pageStride; }
    void readText(OffsetRange range, std::function<void(const QString&)> done) override;
    void scrollBy(QPointF delta) override;
    bool scrollForKey(ReaderKey key) override;
    void clicked(QPointF viewportPoint) override;
    void scrollBarsMoved() override;
    void viewportSizeChanged() override;
    double wheelStep() const override;
    // A hand that shakes a little on a word still clicks it.
    int clickTolerance() const override;

private:
    void opened(const PDFRenderWorker::Opened& opened);
    void paintUndrawable(QPainter& painter, const QRectF& sheet) const;
    void relayout();
    void updateScrollBar();
    void scheduleRenders();
    void requestRenders();
    void repaintPageRects(const std::vector<PDFRangeGeometry::PageRect>& rects, QList<QRect>* record);
    std::vector<PDFRangeGeometry::PageRect> selectionRects();

    PDFRenderWorker m_worker;
    QString m_path;
    quint64 m_document = 0;
    bool m_opening = false;
    PDFPageStack m_stack;
    PDFRenderCache m_cache;
    std::vector<PDFRenderWorker::PageRender> m_lastRenderRequest;
    std::unordered_set<qint64> m_undrawable;
    bool m_renderScheduled = false;
    std::unordered_map<qint64, std::shared_ptr<const PDFPageDetails>> m_details;
    std::list<qint64> m_detailsOrder; // most recently used first
    std::vector<qint64> m_detailsRequested;
    double m_scrollY = 0;
    double m_bottomInset = 0;
    QColor m_background = QColor(128, 128, 128);
    std::vector<PDFRangeGeometry::PageRect> m_spokenRects;
    QColor m_spokenColor;
    QList<QRect> m_lastSpokenRepaint;
    // Texts the worker reads for a selection, by ticket.
    quint64 m_textTicket = 0;
    std::unordered_map<quint64, std::function<void(const QString&)>> m_textReads;
};

} // namespace lectoria
