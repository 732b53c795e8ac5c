#include "ui/readers/PDFRenderCache.h"

#include <algorithm>

namespace lectoria {

quint64 PDFRenderCache::reset()
{
    m_entries.clear();
    return ++m_generation;
}

bool PDFRenderCache::insert(qint64 page, quint64 generation, QImage image)
{
    if (generation != m_generation || image.isNull())
        return false;
    m_entries.remove_if([page](const Entry& entry) { return entry.page == page; });
    m_entries.push_front({ page, generation, std::move(image) });
    while (static_cast<int>(m_entries.size()) > m_capacity)
        m_entries.pop_back();
    return true;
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
