#include "ui/readers/PDFRenderCache.h"

#include <algorithm>

namespace lectoria {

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

void PDFRenderCache::keep(std::vector<qint64> pages, std::vector<qint64>* dropped)
{
    m_kept = std::move(pages);
    dropBeyondBudget(dropped);
}

bool PDFRenderCache::isKept(qint64 page) const
{
    return std::find(m_kept.begin(), m_kept.end(), page) != m_kept.end();
}

void PDFRenderCache::dropBeyondBudget(std::vector<qint64>* dropped)
{
    // The least recently used first; the newest picture is what was just asked for, so it stays.
    for (auto it = m_entries.end(); m_bytes > m_budget && it != m_entries.begin();) {
        --it;
        if (it == m_entries.begin() || isKept(it->page))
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
    m_entries.splice(m_entries.begin(), m_entries, it);
    return &m_entries.front();
}

bool PDFRenderCache::isCurrent(qint64 page) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&](const Entry& entry) { return entry.page == page && entry.generation == m_generation; });
}

} // namespace lectoria
