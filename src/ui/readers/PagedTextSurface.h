#pragma once

#include "documents/layout/LaidOutPages.h"
#include "speech/OffsetRange.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QPainter;
class QTextLayout;

namespace lectoria {

// The text of a laid-out paged document, drawn and measured over the line store of LaidOutPages:
// paragraphs are set again (with the stored line breaks and places) only when they are looked at,
// and the least recently used ones are dropped beyond a budget. Geometry is in the layout's
// container coordinates (the top of the first page's text band, y down). Offsets are UTF-16
// offsets into the document's string. GUI thread once handed over.
class PagedTextSurface {
public:
    explicit PagedTextSurface(std::shared_ptr<const LaidOutPages> pages);
    ~PagedTextSurface();
    PagedTextSurface(const PagedTextSurface&) = delete;
    PagedTextSurface& operator=(const PagedTextSurface&) = delete;

    const LaidOutPages& pages() const { return *m_pages; }
    const std::shared_ptr<const LaidOutPages>& sharedPages() const { return m_pages; }
    qint64 length() const;

    // The bounding rectangle of the range's lines (whole line heights), spanning every line of the
    // range; for an empty range the caret's line at the offset. Null outside the text.
    QRectF rectForCharacterRange(OffsetRange range);
    // The spoken word's plates: per line, the glyph extent grown by 4 × 2. Empty when the range is
    // empty or does not lie inside the text.
    QList<QRectF> lineFragmentRects(OffsetRange range);
    // The word under a point: the nearest glyph's box grown by 4 × 2 must hold the point, the glyph
    // must not be a link, and the word must hold a letter or digit.
    std::optional<OffsetRange> wordRange(QPointF point);

    // The caret offset nearest to a point (for selections): on the nearest line, between characters.
    qint64 offsetAt(QPointF point);
    // The word around an offset, within its paragraph (a double click selects it).
    OffsetRange wordBoundsAt(qint64 offset);
    // A selection's rectangles, one per line, its glyphs' extent at full line height.
    QList<QRectF> selectionRects(OffsetRange range);

    // Paints the lines that meet `exposed` (container coordinates) with the painter's transform
    // mapping container coordinates to the device; the selection and the spoken word's plates go
    // behind the glyphs.
    void paint(QPainter& painter, const QRectF& exposed, std::optional<OffsetRange> spokenRange,
        const QColor& highlightColor, OffsetRange selection = {}, const QColor& selectionColor = {});

    // Paragraph layouts kept at most; the least recently used go first.
    void setLayoutBudget(int paragraphs) { m_budget = std::max(1, paragraphs); }
    int cachedLayoutCount() const { return static_cast<int>(m_layouts.size()); }

private:
    struct Entry {
        std::unique_ptr<QTextLayout> layout;
        quint64 lastUse = 0;
    };

    QTextLayout& layoutOf(qsizetype paragraph);
    std::optional<qsizetype> nearestLine(QPointF point) const;
    void evictBeyondBudget();
    // Per line of the range, its glyphs' extent made into a rectangle by `shape`.
    QList<QRectF> rangeRects(
        OffsetRange range, const std::function<QRectF(const LaidOutPages::Line&, const QRectF&)>& shape);
    // The line of the paragraph's layout that stands for stored line `line`.
    QRectF glyphExtent(qsizetype line, int from, int to);

    std::shared_ptr<const LaidOutPages> m_pages;
    std::unordered_map<qsizetype, Entry> m_layouts;
    quint64 m_useClock = 0;
    int m_budget = 256;
};

} // namespace lectoria
