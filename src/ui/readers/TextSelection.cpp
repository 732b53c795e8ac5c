/*
 * Tracks a mouse selection from press or pressWord through drag to release. Range changes all pass
 * through setRange, which clamps them and tells the caller whether anything changed, so unchanged
 * selections need no repaint.
 */
#include "ui/readers/TextSelection.h"

#include <algorithm>

namespace lectoria {

bool TextSelection::setRange(OffsetRange range)
{
    // The start is clamped first, then the end against it, so the range never runs backwards: with
    // length 10, 4 to 20 becomes 4 to 10, and 12 to 15 becomes an empty range at 10.
    range.start = std::clamp<qint64>(range.start, 0, m_length);
    range.end = std::clamp<qint64>(range.end, range.start, m_length);
    if (range == m_range)
        return false;
    m_range = range;
    return true;
}

bool TextSelection::setLength(qint64 length)
{
    m_length = std::max<qint64>(0, length);
    m_anchor = std::min(m_anchor, m_length);
    return setRange(m_range);
}

bool TextSelection::select(OffsetRange range)
{
    m_anchor = std::clamp<qint64>(range.start, 0, m_length);
    return setRange(range);
}

bool TextSelection::press(qint64 offset, bool extend)
{
    m_dragging = true;
    if (extend) {
        m_singleClick = false;
        return drag(offset);
    }
    // A click that ends a selection only ends it.
    m_singleClick = m_range.isEmpty();
    m_anchor = std::clamp<qint64>(offset, 0, m_length);
    return setRange({ m_anchor, m_anchor });
}

bool TextSelection::drag(qint64 offset)
{
    // The anchor stays put on either side: anchor 8 with the pointer at 3 selects 3 to 8.
    const bool changed = setRange({ std::min(m_anchor, offset), std::max(m_anchor, offset) });
    // Not set again if the pointer returns to the anchor, so dragging out and back is no click.
    if (!m_range.isEmpty())
        m_singleClick = false;
    return changed;
}

bool TextSelection::pressWord(OffsetRange word)
{
    const bool changed = select(word);
    m_dragging = true;
    m_singleClick = false;
    return changed;
}

bool TextSelection::release()
{
    const bool click = m_dragging && m_singleClick && m_range.isEmpty();
    m_dragging = false;
    m_singleClick = false;
    return click;
}

} // namespace lectoria
