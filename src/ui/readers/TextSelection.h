#pragma once

#include "speech/OffsetRange.h"

namespace lectoria {

// A selection made with the mouse in a reader's text: where it began (the anchor), the range from
// there to the pointer, and whether the press so far is a plain click (nothing selected before or
// after it, no drag), which the readers answer with "Start from here"; a click that ends a
// selection only clears it. Shared by the three readers so they select, extend and tell a click
// from a drag alike. Offsets are clamped to the text's length.
class TextSelection {
public:
    OffsetRange range() const { return m_range; }
    bool isEmpty() const { return m_range.isEmpty(); }
    bool isDragging() const { return m_dragging; }

    // The text's length; a longer selection is cut back. Returns whether the range changed.
    bool setLength(qint64 length);
    // Selects `range` with its start as the anchor (Select All, a double-clicked word).
    bool select(OffsetRange range);
    bool clear() { return select({}); }

    // A press at `offset`: starts a new, empty selection there, or with `extend` (Shift) stretches
    // the current one from its anchor.
    bool press(qint64 offset, bool extend);
    // The pointer moved to `offset` with the button down.
    bool drag(qint64 offset);
    // A double click selected `word`; the drag that may follow stretches from its start.
    bool pressWord(OffsetRange word);
    // The button went up: whether the press was a plain click, with nothing selected before or after.
    bool release();

private:
    bool setRange(OffsetRange range);

    qint64 m_length = 0;
    qint64 m_anchor = 0;
    OffsetRange m_range;
    bool m_dragging = false;
    bool m_singleClick = false;
};

} // namespace lectoria
