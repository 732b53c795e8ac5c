/*
 * Shows a stack of PDF pages scrolled by one offset, m_scrollY, and paints them from pictures that
 * a worker delivers. setDocument raises the document number and has the worker open the path; the
 * answer builds the page stack and relayout fits it to the width. Layout and scrolling queue
 * requestRenders, which asks for the pictures and page details that are not held. Results carry
 * the document number, so late answers for an earlier document are dropped. Painting uses what is
 * held and queues another pass where a picture is absent or stale.
 */
#include "ui/readers/ReaderPDFView.h"

#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

// An arrow key's step in view units. A page step keeps this much of the old view in sight, and the
// wheel step is half of it.
constexpr double kLineStep = 40;
// Pictures asked for beyond the visible pages: one above and one below.
constexpr qint64 kPrefetch = 1;

QRectF unitedRect(const QRectF& a, const QRectF& b)
{
    return a.isNull() ? b : a.united(b);
}

} // namespace

ReaderPDFView::ReaderPDFView(QWidget* parent, const PDFWorkLimits& limits)
    : ReaderScrollView(parent)
    , m_worker(nullptr, limits)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("PDF pages"));

    m_worker.onOpened = [this](const PDFRenderWorker::Opened& opened) { this->opened(opened); };
    m_worker.onDetails = [this](quint64 document, const std::shared_ptr<const PDFPageDetails>& details) {
        deliverDetails(document, details);
    };
    m_worker.onRendered = [this](const PDFRenderWorker::Rendered& rendered) { deliverRendered(rendered); };
    m_worker.onText = [this](quint64 document, quint64 ticket, const QString& text) {
        const auto read = m_textReads.find(ticket);
        if (document != m_document || read == m_textReads.end())
            return;
        // The callback is moved out and its entry erased before the call, because it may start
        // another read and so change the map.
        const std::function<void(const QString&)> done = std::move(read->second);
        m_textReads.erase(read);
        done(text);
    };
}

ReaderPDFView::~ReaderPDFView()
{
    // m_worker is declared first and so destroyed last, after the cache, stack and maps that these
    // callbacks use. Clearing them keeps a result from reaching members that are already gone.
    m_worker.onOpened = nullptr;
    m_worker.onDetails = nullptr;
    m_worker.onRendered = nullptr;
    m_worker.onText = nullptr;
}

void ReaderPDFView::setDocument(const QString& path, std::shared_ptr<const std::vector<QSizeF>> pageSizes)
{
    m_path = path;
    // Results still on their way carry the old number and no longer match. This must come before
    // open(), which sends the new number along.
    ++m_document;
    m_cache.reset();
    m_stack = PDFPageStack();
    m_details.clear();
    m_detailsOrder.clear();
    m_detailsRequested.clear();
    m_lastRenderRequest.clear();
    m_undrawable.clear();
    m_spokenRects.clear();
    // No pages are known yet, so nothing is selectable until opened() sets the real length.
    resetSelection(0);
    // Pending reads are dropped without calling their callbacks, so a caller of readText must not
    // count on an answer once the document changes.
    m_textReads.clear();
    m_scrollY = 0;
    m_opening = !path.isEmpty();
    if (m_opening)
        m_worker.open(m_document, path, std::move(pageSizes));
    updateScrollBar();
    viewport()->update();
    visibleAreaDidChange();
}

void ReaderPDFView::opened(const PDFRenderWorker::Opened& opened)
{
    if (opened.document != m_document)
        return;
    m_opening = false;
    // When opening fails the stack stays empty and hasDocument() stays false. relayout still runs
    // and calls onLayout, so the owner learns of either outcome.
    if (opened.isOpen)
        m_stack = PDFPageStack(opened.pageSizes);
    resetSelection(selectableLength());
    relayout();
}

bool ReaderPDFView::isLaidOut() const
{
    return hasDocument() && viewport()->width() > 0 && viewport()->height() > 0 && m_stack.width() > 0;
}

void ReaderPDFView::relayout()
{
    const double width = viewport()->width();
    if (hasDocument() && width > 0 && width != m_stack.width()) {
        // The page at the top stays at the top, as far into it as it was.
        const qint64 anchor = m_stack.width() > 0 ? m_stack.pageAt(QPointF(0, m_scrollY), true) : -1;
        double fraction = 0;
        if (anchor >= 0) {
            const QRectF sheet = m_stack.pageRect(anchor);
            // The offset is kept as a share of the page's height. With the page's top at 1000,
            // height 800 and offset 1200 the share is 0.25; if refitting moves the top to 1500 and
            // makes the height 1200, the offset becomes 1800. The lower bound of 1 avoids dividing
            // by zero.
            fraction = (m_scrollY - sheet.top()) / std::max(1.0, sheet.height());
        }
        // A new generation marks the held pictures as stale, yet they stay and are painted
        // stretched until sharp ones arrive. The remembered request is cleared because it was made
        // for the old scale.
        if (m_stack.fitWidth(width)) {
            m_cache.startGeneration();
            m_lastRenderRequest.clear();
        }
        if (anchor >= 0 && m_scrollY > 0) {
            const QRectF sheet = m_stack.pageRect(anchor);
            m_scrollY = sheet.top() + fraction * sheet.height();
        }
    }
    // Runs even when the width is unchanged, since a taller view or shorter pages can leave the
    // offset past the end.
    m_scrollY = std::clamp(m_scrollY, 0.0, maximumScrollY());
    updateScrollBar();
    viewport()->update();
    scheduleRenders();
    if (onLayout)
        onLayout();
}

void ReaderPDFView::setBackgroundColor(const QColor& color)
{
    if (color == m_background)
        return;
    m_background = color;
    viewport()->update();
}

void ReaderPDFView::setBottomInset(double inset)
{
    if (inset == m_bottomInset)
        return;
    m_bottomInset = inset;
    // A smaller inset can pull the offset back. No pass is queued here; if a page without a
    // picture comes into view, paintEvent queues one.
    m_scrollY = std::clamp(m_scrollY, 0.0, maximumScrollY());
    updateScrollBar();
    viewport()->update();
}

double ReaderPDFView::clipHeight() const
{
    return viewport()->height();
}

double ReaderPDFView::documentHeight() const
{
    // The inset counts only once pages are known, so it cannot make an empty view scroll.
    return m_stack.height() + (hasDocument() ? m_bottomInset : 0);
}

double ReaderPDFView::maximumScrollY() const
{
    // A document 5000 high in a view of 800 gives 4200; one shorter than the view gives 0, which
    // keeps the clamps' bounds in order.
    return std::max(0.0, documentHeight() - clipHeight());
}

QRectF ReaderPDFView::visibleRect() const
{
    return QRectF(0, m_scrollY, viewport()->width(), viewport()->height());
}

QRectF ReaderPDFView::documentToViewport(const QRectF& rect) const
{
    return rect.translated(0, -m_scrollY);
}

QPointF ReaderPDFView::viewportToDocument(QPointF point) const
{
    return point + QPointF(0, m_scrollY);
}

void ReaderPDFView::setScrollY(double y)
{
    // Clamping comes before the comparison, so scrolling further at either end counts as no change
    // and does no work.
    y = std::clamp(y, 0.0, maximumScrollY());
    if (y == m_scrollY)
        return;
    m_scrollY = y;
    updateScrollBar();
    viewport()->update();
    scheduleRenders();
    visibleAreaDidChange();
}

void ReaderPDFView::updateScrollBar()
{
    updateScrollBars([this] {
        QScrollBar* bar = verticalScrollBar();
        // Rounded up so that the last fraction can be reached: a maximum of 1200.4 gives a range
        // up to 1201.
        bar->setRange(0, static_cast<int>(std::ceil(maximumScrollY())));
        bar->setPageStep(std::max(1, viewport()->height()));
        bar->setSingleStep(static_cast<int>(kLineStep));
        bar->setValue(static_cast<int>(std::round(m_scrollY)));
    });
}

void ReaderPDFView::scrollBarsMoved()
{
    const int value = verticalScrollBar()->value();
    // The bar holds whole numbers while the offset may have a fraction. At 100.4 the bar shows
    // 100, and a report of 100 must not cut the offset down to it.
    if (value != static_cast<int>(std::round(m_scrollY))) {
        m_scrollY = value;
        viewport()->update();
        scheduleRenders();
        visibleAreaDidChange();
    }
}

void ReaderPDFView::scheduleRenders()
{
    // Several changes before the event loop runs again share one queued pass. requestRenders
    // clears the flag first, so changes after that can queue the next one.
    if (m_renderScheduled)
        return;
    m_renderScheduled = true;
    QMetaObject::invokeMethod(this, &ReaderPDFView::requestRenders, Qt::QueuedConnection);
}

void ReaderPDFView::requestRenders()
{
    m_renderScheduled = false;
    if (!isLaidOut())
        return;
    // The range is half-open: last is the page after the last visible one. Undrawable pages are
    // left out, or they would be asked for on every pass.
    const auto [first, last] = m_stack.pagesBetween(m_scrollY, m_scrollY + clipHeight());
    std::vector<qint64> visible;
    for (qint64 page = first; page < last; ++page)
        if (!isUndrawable(page))
            visible.push_back(page);
    // The pages nearest the middle of the view come first.
    const double middle = m_scrollY + clipHeight() / 2;
    std::stable_sort(visible.begin(), visible.end(), [&](qint64 a, qint64 b) {
        return std::abs(m_stack.pageRect(a).center().y() - middle)
            < std::abs(m_stack.pageRect(b).center().y() - middle);
    });
    std::vector<qint64> wanted = visible;
    // As last is exclusive, it is itself the page just below. With pages 3 to 5 in view, page 6
    // and then page 2 are added after the visible ones, if they exist and can be drawn.
    if (last + kPrefetch - 1 < m_stack.pageCount() && !isUndrawable(last + kPrefetch - 1))
        wanted.push_back(last + kPrefetch - 1);
    if (first - kPrefetch >= 0 && !isUndrawable(first - kPrefetch))
        wanted.push_back(first - kPrefetch);
    // Within the budget the page nearest the middle is drawn sharp, the others as room allows.
    const double ratio = devicePixelRatioF();
    std::vector<PDFRenderCache::Planned> sizes;
    for (qint64 page : wanted)
        sizes.push_back({ page, (m_stack.pageRect(page).size() * ratio).toSize() });
    const std::vector<PDFRenderCache::Planned> planned = m_cache.plan(sizes, visible.size());
    std::vector<qint64> dropped;
    m_cache.keep(planned, &dropped);
    m_worker.forgetDrawn(dropped);

    // Undrawable pages are included here, because their words can be known even when their picture
    // cannot be drawn.
    std::vector<qint64> inView;
    for (qint64 page = first; page < last; ++page)
        inView.push_back(page);
    requestDetails(inView);
    // A PDF point is 1/72 inch, so scale 1.5 at a ratio of 2 gives 216 dpi.
    const double dpi = 72 * m_stack.scale() * ratio;
    std::vector<PDFRenderWorker::PageRender> missing;
    for (const PDFRenderCache::Planned& page : planned) {
        if (m_cache.isCurrent(page.page, page.size))
            continue;
        const double full = m_stack.pageRect(page.page).width() * ratio;
        // The plan may grant less than full size, and the resolution shrinks with it: 800 of 1600
        // pixels across turns 216 dpi into 108.
        missing.push_back({ page.page, full > 0 ? dpi * page.size.width() / full : dpi });
    }
    // Painting queues a pass while pictures are missing, so the same list comes up repeatedly
    // while the worker draws. It is sent only when it differs, which includes becoming empty.
    if (missing == m_lastRenderRequest)
        return;
    m_lastRenderRequest = missing;
    m_worker.requestRenders(m_document, m_cache.generation(), missing);
}

void ReaderPDFView::deliverRendered(const PDFRenderWorker::Rendered& rendered)
{
    if (rendered.document != m_document || !hasDocument())
        return;
    if (rendered.undrawable) {
        if (rendered.page < 0 || rendered.page >= m_stack.pageCount())
            return;
        m_undrawable.insert(rendered.page);
        // Forgetting the last request lets the next pass send its list afresh, now without this
        // page.
        m_lastRenderRequest.clear();
        viewport()->update(documentToViewport(m_stack.pageRect(rendered.page)).toAlignedRect());
        scheduleRenders();
        return;
    }
    std::vector<qint64> dropped;
    if (!m_cache.insert(rendered.page, rendered.generation, rendered.image, &dropped))
        return;
    m_worker.forgetDrawn(dropped);
    // Keeps the remembered request equal to what is still awaited. If 4, 3, 5 were asked for and 4
    // arrives, the next pass finds 3, 5 missing and sends nothing; without this the lists would
    // differ and the rest would be sent again.
    m_lastRenderRequest.erase(
        std::remove_if(m_lastRenderRequest.begin(), m_lastRenderRequest.end(),
            [&](const PDFRenderWorker::PageRender& render) { return render.page == rendered.page; }),
        m_lastRenderRequest.end());
    if (rendered.page < m_stack.pageCount())
        viewport()->update(documentToViewport(m_stack.pageRect(rendered.page)).toAlignedRect());
}

std::shared_ptr<const PDFPageDetails> ReaderPDFView::details(qint64 page)
{
    const auto it = m_details.find(page);
    if (it == m_details.end())
        return nullptr;
    // Both containers hold the same pages, so a page found in the map means the order list is not
    // empty. Moving it to the front saves it from being the next one evicted.
    if (m_detailsOrder.front() != page) {
        m_detailsOrder.remove(page);
        m_detailsOrder.push_front(page);
    }
    return it->second;
}

PDFRangeGeometry::DetailsLookup ReaderPDFView::detailsLookup()
{
    return [this](qint64 page) { return details(page); };
}

// Pages outside the document, already held or already asked for are skipped. A page evicted later
// is neither held nor marked as asked, so it can be requested again.
void ReaderPDFView::requestDetails(const std::vector<qint64>& pages)
{
    std::vector<qint64> asked;
    for (qint64 page : pages) {
        if (page < 0 || page >= m_stack.pageCount() || m_details.count(page) > 0
            || std::find(m_detailsRequested.begin(), m_detailsRequested.end(), page) != m_detailsRequested.end())
            continue;
        m_detailsRequested.push_back(page);
        asked.push_back(page);
    }
    if (!asked.empty())
        m_worker.requestDetails(m_document, asked);
}

void ReaderPDFView::deliverDetails(quint64 document, const std::shared_ptr<const PDFPageDetails>& details)
{
    if (document != m_document || !details || details->page >= m_stack.pageCount())
        return;
    const qint64 page = details->page;
    m_detailsRequested.erase(
        std::remove(m_detailsRequested.begin(), m_detailsRequested.end(), page), m_detailsRequested.end());
    // Each page may stand in the order list only once; a second entry would later evict details
    // that are still in use.
    if (m_details.count(page) == 0)
        m_detailsOrder.push_front(page);
    m_details[page] = details;
    // The newcomer is at the front, so with 64 held a 65th page pushes out the one unused for
    // longest. Callers that still hold its shared pointer keep it alive.
    while (static_cast<int>(m_detailsOrder.size()) > detailsCapacity) {
        m_details.erase(m_detailsOrder.back());
        m_detailsOrder.pop_back();
    }
    // The selection on this page could not be drawn while its details were missing.
    if (hasSelection())
        viewport()->update(documentToViewport(m_stack.pageRect(page)).toAlignedRect());
    if (onDetails)
        onDetails(page);
}

QRectF ReaderPDFView::documentRect(const PDFRangeGeometry::PageRect& rect) const
{
    if (rect.page < 0 || rect.page >= m_stack.pageCount())
        return {};
    return m_stack.toDocument(rect.page, rect.rect);
}

void ReaderPDFView::repaintPageRects(const std::vector<PDFRangeGeometry::PageRect>& rects, QList<QRect>* record)
{
    const QRect bounds = viewport()->rect();
    for (const auto& rect : rects) {
        // Grown by 2 on each side so that edges at fractional positions leave no rim behind. Boxes
        // out of view are neither repainted nor recorded.
        const QRect area = documentToViewport(documentRect(rect).adjusted(-2, -2, 2, 2)).toAlignedRect();
        if (!area.intersects(bounds))
            continue;
        viewport()->update(area);
        if (record)
            record->append(area);
    }
}

void ReaderPDFView::setSpokenRects(std::vector<PDFRangeGeometry::PageRect> rects, const QColor& color)
{
    if (rects == m_spokenRects && color == m_spokenColor)
        return;
    m_lastSpokenRepaint.clear();
    // The old boxes must be repainted before they are replaced, since their places are lost
    // afterwards.
    repaintPageRects(m_spokenRects, &m_lastSpokenRepaint);
    m_spokenRects = std::move(rects);
    m_spokenColor = color;
    repaintPageRects(m_spokenRects, &m_lastSpokenRepaint);
}

std::optional<ReaderPDFView::WordHit> ReaderPDFView::wordHit(QPointF viewportPoint)
{
    if (!isLaidOut())
        return std::nullopt;
    const QPointF point = viewportToDocument(viewportPoint);
    const qint64 page = m_stack.pageAt(point);
    if (page < 0)
        return std::nullopt;
    const auto pageDetails = details(page);
    // The first try on an unread page gives no word but asks for its details, so a later try can
    // succeed.
    if (!pageDetails) {
        requestDetails({ page });
        return std::nullopt;
    }
    const auto range = pageDetails->wordAt(m_stack.toPage(page, point));
    if (!range)
        return std::nullopt;
    return WordHit { page, *range };
}

std::optional<QRectF> ReaderPDFView::viewRect(qint64 page, const PDFPageDetails::TextRange& range)
{
    const auto pageDetails = details(page);
    if (!pageDetails)
        return std::nullopt;
    // A range that runs over several lines has several boxes; the result is the one rectangle
    // around them all. A range without boxes gives none.
    QRectF united;
    for (const QRectF& rect : pageDetails->rangeRects(range.location, range.length))
        united = unitedRect(united, rect);
    if (united.isNull())
        return std::nullopt;
    return documentToViewport(m_stack.toDocument(page, united));
}

void ReaderPDFView::setSelection(Position anchor, Position focus)
{
    const qint64 a = selectionOffset(anchor);
    const qint64 b = selectionOffset(focus);
    // Both ends are put in order, so a backward selection gives the same range. Comparing plain
    // numbers works because a later page outweighs a location on an earlier one.
    setSelectedRange({ std::min(a, b), std::max(a, b) });
}

// An empty string means nothing is selected, while no value means a page's text is not held. From
// page 1 at 50 to page 3 at 20, it joins page 1 from 50 on, the whole of page 2 and the first 20
// units of page 3.
std::optional<QString> ReaderPDFView::selectedText()
{
    if (!hasSelection())
        return QString();
    const Position start = selectionPosition(selectedRange().start);
    const Position end = selectionPosition(selectedRange().end);
    QString joined;
    // With everything selected the end is one page past the last, at location 0: three pages end
    // at page 3. The page count stops the loop there, and the last real page is taken to its end.
    for (qint64 page = start.page; page <= end.page && page < m_stack.pageCount(); ++page) {
        const auto pageDetails = details(page);
        if (!pageDetails)
            return std::nullopt;
        const QString& text = pageDetails->text.text;
        appendSelectedPart(
            joined, text, page == start.page ? start.location : 0, page == end.page ? end.location : text.size());
    }
    return joined;
}

void ReaderPDFView::readText(OffsetRange range, std::function<void(const QString&)> done)
{
    // When the range is the current selection and its pages are held, done runs before this method
    // returns. Otherwise it runs later from onText, found by its ticket, so several reads can be
    // pending at once.
    if (range == selectedRange()) {
        if (const auto text = selectedText()) {
            done(*text);
            return;
        }
    }
    // Pages whose words are not held: the worker reads their text.
    const Position start = selectionPosition(range.start);
    const Position end = selectionPosition(range.end);
    const quint64 ticket = ++m_textTicket;
    m_textReads.emplace(ticket, std::move(done));
    m_worker.requestText(m_document, ticket, start.page, start.location, end.page, end.location);
}

std::vector<PDFRangeGeometry::PageRect> ReaderPDFView::selectionRects()
{
    std::vector<PDFRangeGeometry::PageRect> rects;
    if (!hasSelection())
        return rects;
    const Position start = selectionPosition(selectedRange().start);
    const Position end = selectionPosition(selectedRange().end);
    // Only the pages in view are drawn.
    const auto [first, last] = m_stack.pagesBetween(m_scrollY, m_scrollY + clipHeight());
    for (qint64 page = std::max(first, start.page); page < last && page <= end.page; ++page) {
        const auto pageDetails = details(page);
        // A page without details is skipped for now; deliverDetails repaints it when they come.
        if (!pageDetails)
            continue;
        const qint64 from = page == start.page ? start.location : 0;
        const qint64 to = page == end.page ? end.location : pageDetails->text.text.size();
        for (const QRectF& rect : pageDetails->rangeRects(from, to - from))
            rects.push_back({ page, rect });
    }
    return rects;
}

void ReaderPDFView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_background);
    if (!hasDocument() || m_stack.width() <= 0)
        return;
    // The exposed area is moved into document coordinates, so only the pages it touches are
    // painted. The painter is shifted the other way for the same reason.
    const QRectF exposed = QRectF(event->rect()).translated(0, m_scrollY);
    const auto [first, last] = m_stack.pagesBetween(exposed.top(), exposed.bottom());
    painter.translate(0, -m_scrollY);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    bool missing = false;
    for (qint64 page = first; page < last; ++page) {
        const QRectF sheet = m_stack.pageRect(page);
        // The sheet's edge, so that white pages stand apart on a light background.
        painter.fillRect(sheet.adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 38));
        if (isUndrawable(page)) {
            paintUndrawable(painter, sheet);
        } else if (const PDFRenderCache::Entry* entry = m_cache.find(page)) {
            painter.drawImage(sheet, entry->image);
            // A picture from an older generation is stretched over the sheet, which beats a blank
            // page, but still counts as missing so that a new one is requested.
            missing = missing || entry->generation != m_cache.generation();
        } else {
            painter.fillRect(sheet, Qt::white);
            missing = true;
        }
    }
    // Boxes are laid over the picture like a marker: the ink stays dark under them.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    for (const auto& rect : m_spokenRects) {
        if (rect.page >= first && rect.page < last)
            painter.fillRect(documentRect(rect), m_spokenColor);
    }
    // Multiplying can only darken what is below, so a lighter shade of the highlight colour is
    // used to keep the text readable.
    const QColor selection = palette().color(QPalette::Highlight).lighter(150);
    for (const auto& rect : selectionRects())
        painter.fillRect(documentRect(rect), selection);
    // This does not loop: requestRenders neither repaints nor resends an unchanged list.
    if (missing)
        scheduleRenders();
}

QString ReaderPDFView::undrawablePageText()
{
    return QStringLiteral("This page is too complex to show.");
}

void ReaderPDFView::paintUndrawable(QPainter& painter, const QRectF& sheet) const
{
    painter.fillRect(sheet, Qt::white);
    if (sheet.width() < 40 || sheet.height() < 40)
        return;
    painter.save();
    painter.setFont(UiFont::system(13));
    painter.setPen(Palette::secondaryInk());
    const QRectF area = sheet.adjusted(24, 24, -24, -24);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, undrawablePageText());
    painter.restore();
}

void ReaderPDFView::viewportSizeChanged()
{
    relayout();
}

bool ReaderPDFView::scrollForKey(ReaderKey key)
{
    // Pages are fitted to the width, so there is nothing to scroll sideways and the key is
    // reported as not handled.
    if (key == ReaderKey::left || key == ReaderKey::right)
        return false;
    // A view 800 high moves by 760. In a very low view the step never falls below one line step.
    const double page = std::max(kLineStep, clipHeight() - kLineStep);
    setScrollY(scrolledTop(key, m_scrollY, kLineStep, page, maximumScrollY()));
    return true;
}

double ReaderPDFView::wheelStep() const
{
    return kLineStep / 2;
}

int ReaderPDFView::clickTolerance() const
{
    return QApplication::startDragDistance();
}

void ReaderPDFView::scrollBy(QPointF delta)
{
    setScrollY(m_scrollY + delta.y());
}

std::optional<qint64> ReaderPDFView::selectionOffsetAt(QPointF viewportPoint)
{
    if (!isLaidOut())
        return std::nullopt;
    const QPointF point = viewportToDocument(viewportPoint);
    const qint64 page = m_stack.pageAt(point, true);
    if (page < 0)
        return std::nullopt;
    const auto pageDetails = details(page);
    // Until the words are read the page's start stands in, so a drag can go on across the page;
    // once the details arrive, further moves give exact positions.
    if (!pageDetails) {
        requestDetails({ page });
        return selectionOffset({ page, 0 });
    }
    return selectionOffset({ page, pageDetails->positionAt(m_stack.toPage(page, point)) });
}

OffsetRange ReaderPDFView::wordBoundsAt(qint64 offset)
{
    const Position at = selectionPosition(offset);
    const auto pageDetails = details(at.page);
    // An empty range at the offset means no word is known there yet. Otherwise the bounds found on
    // the page become offsets: locations 10 to 15 on page 2 give 2 × 2^32 + 10 to 2 × 2^32 + 15.
    if (!pageDetails)
        return { offset, offset };
    const PDFPageDetails::TextRange bounds = pageDetails->wordBoundsAt(at.location);
    return { selectionOffset({ at.page, bounds.location }), selectionOffset({ at.page, bounds.end() }) };
}

void ReaderPDFView::clicked(QPointF viewportPoint)
{
    if (onClicked)
        onClicked(viewportPoint);
}

} // namespace lectoria
