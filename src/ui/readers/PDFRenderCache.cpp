/*
 * Keeps rendered page pictures in a list ordered by recent use and holds their total bytes near a
 * budget. plan only works out sizes and changes nothing; keep records such a list, and insert
 * takes in pictures as they arrive. Both keep and insert end in dropBeyondBudget, which spares
 * pictures that fit the recorded list. It trusts m_bytes, so that sum has to follow each change to
 * m_entries.
 */
#include "ui/readers/PDFRenderCache.h"

#include <algorithm>
#include <cmath>

namespace lectoria {

// The raised generation makes insert refuse pictures that were requested before the reset and
// arrive after it.
quint64 PDFRenderCache::reset()
{
    m_entries.clear();
    m_kept.clear();
    m_bytes = 0;
    return ++m_generation;
}

bool PDFRenderCache::insert(qint64 page, quint64 generation, QImage image, std::vector<qint64>* dropped)
{
    if (generation != m_generation || image.isNull())
        return false;
    // The page's former picture goes first, with its bytes, so a page has at most one entry and is
    // not counted twice.
    m_entries.remove_if([&](const Entry& entry) {
        if (entry.page != page)
            return false;
        m_bytes -= entry.image.sizeInBytes();
        return true;
    });
    m_bytes += image.sizeInBytes();
    m_entries.push_front({ page, generation, std::move(image) });
    dropBeyondBudget(dropped);
    return true;
}

namespace {

// Pictures come back from the renderer a pixel or so off the size asked for.
bool isAbout(QSize size, QSize planned)
{
    return std::abs(size.width() - planned.width()) <= 2 && std::abs(size.height() - planned.height()) <= 2;
}

// The share applies to each side, so bytes shrink with its square: 1000 × 800 at 0.25 gives 250 ×
// 200, a sixteenth of the bytes. Neither side falls below one pixel.
QSize scaled(QSize size, double share)
{
    return { std::max(1, int(std::floor(size.width() * share))), std::max(1, int(std::floor(size.height() * share))) };
}

} // namespace

std::vector<PDFRenderCache::Planned> PDFRenderCache::plan(const std::vector<Planned>& pages, size_t inView) const
{
    // The other pages in view are set aside their least, so the first cannot leave them blank; room
    // for one more is set aside alike, so the first keeps its size as the next page scrolls in.
    const size_t reserving = std::min(std::max<size_t>(inView, 2), pages.size());
    qint64 reserved = 0;
    for (size_t i = 1; i < reserving; ++i)
        reserved += bytesOf(scaled(pages[i].size, smallestShare));
    std::vector<Planned> planned;
    qint64 left = m_budget;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Planned& page = pages[i];
        const bool isInView = i < inView;
        // A page's own reserve is released before its room is worked out, otherwise it would be
        // held back from itself.
        if (i > 0 && i < reserving)
            reserved -= bytesOf(scaled(page.size, smallestShare));
        const qint64 full = bytesOf(page.size);
        // An empty size is left out, which also keeps the division below from dividing by zero.
        if (full <= 0)
            continue;
        const qint64 room = std::max<qint64>(0, left - (i == 0 || isInView ? reserved : 0));
        QSize size = page.size;
        if (full > room) {
            // The root turns a ratio of bytes into one of sides: a quarter of the bytes as room
            // gives a share of 0.5.
            double share = std::sqrt(double(room) / double(full));
            if (share < smallestShare && i > 0) {
                if (!isInView)
                    continue;
                share = smallestShare;
            }
            size = scaled(page.size, share);
        }
        left -= bytesOf(size);
        planned.push_back({ page.page, size });
    }
    return planned;
}

void PDFRenderCache::keep(std::vector<Planned> pages, std::vector<qint64>* dropped)
{
    m_kept = std::move(pages);
    dropBeyondBudget(dropped);
}

bool PDFRenderCache::isKept(const Entry& entry) const
{
    return std::any_of(m_kept.begin(), m_kept.end(), [&](const Planned& kept) {
        return kept.page == entry.page && entry.image.width() <= kept.size.width() + 2
            && entry.image.height() <= kept.size.height() + 2;
    });
}

void PDFRenderCache::dropBeyondBudget(std::vector<qint64>* dropped)
{
    // The least recently used first; the newest picture is what was just asked for, so it stays.
    for (auto it = m_entries.end(); m_bytes > m_budget && it != m_entries.begin();) {
        --it;
        // The front entry stays even when it alone exceeds the budget, so m_bytes can end above
        // m_budget.
        if (it == m_entries.begin() || isKept(*it))
            continue;
        m_bytes -= it->image.sizeInBytes();
        if (dropped)
            dropped->push_back(it->page);
        it = m_entries.erase(it);
    }
}

const PDFRenderCache::Entry* PDFRenderCache::find(qint64 page)
{
    const auto it
        = std::find_if(m_entries.begin(), m_entries.end(), [page](const Entry& entry) { return entry.page == page; });
    if (it == m_entries.end())
        return nullptr;
    // Splicing relinks the node without copying the picture, so pointers to entries stay valid
    // until their entry is erased.
    m_entries.splice(m_entries.begin(), m_entries, it);
    return &m_entries.front();
}

bool PDFRenderCache::isCurrent(qint64 page) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&](const Entry& entry) { return entry.page == page && entry.generation == m_generation; });
}

bool PDFRenderCache::isCurrent(qint64 page, QSize size) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.page == page && entry.generation == m_generation && isAbout(entry.image.size(), size);
    });
}

} // namespace lectoria
