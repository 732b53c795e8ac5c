#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <utility>
#include <vector>

namespace lectoria {

// The pages of a PDF one below the other, fitted to a width: each page's rectangle in document
// coordinates (y growing downwards, 0 at the top of the first margin), found from the page sizes
// by prefix sums, and the pages meeting a band found by binary search. Pages of other widths are
// centred. Widget-free.
class PDFPageStack {
public:
    static constexpr double margin = 12; // around the stack and between pages
    static constexpr double smallestScale = 0.05;

    PDFPageStack() = default;
    explicit PDFPageStack(std::vector<QSizeF> pageSizes);

    qint64 pageCount() const { return static_cast<qint64>(m_sizes.size()); }
    QSizeF pageSize(qint64 page) const { return m_sizes[static_cast<size_t>(page)]; }

    // Fits the widest page into `width` less the margins; true when the scale changed.
    bool fitWidth(double width);
    double scale() const { return m_scale; }
    double width() const { return m_width; }
    // From the top margin to the bottom margin, without any inset below.
    double height() const;

    QRectF pageRect(qint64 page) const;
    // Pages whose rectangles (with half the margin on either side) meet [top, bottom): first and
    // one past the last; an empty pair when none does.
    std::pair<qint64, qint64> pagesBetween(double top, double bottom) const;
    // The page whose rectangle, with half the margin around it, holds the document point; -1 beside every page.
    qint64 pageAt(QPointF point, bool nearest = false) const;

    // Page points are y-up PDF points of the page; document points are this stack's.
    QPointF toDocument(qint64 page, QPointF pagePoint) const;
    QRectF toDocument(qint64 page, const QRectF& pageRect) const;
    QPointF toPage(qint64 page, QPointF documentPoint) const;

private:
    void relayout();

    std::vector<QSizeF> m_sizes;
    std::vector<double> m_tops; // top of each page at scale 1, margins excluded; one more for the end
    double m_widest = 0;
    double m_scale = 0; // until the first fit
    double m_width = 0;
};

} // namespace lectoria
