#pragma once

#include <functional>

class QEvent;
class QKeyEvent;
class QScrollBar;

namespace lectoria {

// A Space without command modifiers: it belongs to the window (play and pause), so a reader neither
// scrolls nor pauses following the spoken word for it.
bool isBareSpace(const QKeyEvent* event);

// Whether a key pressed in a reader is the user's own navigation, which pauses following: neither a
// bare Space nor a modifier pressed alone (which only prepares the key that follows). Otherwise the
// event is ignored, so that it goes on to the window.
bool isUserNavigationKey(QKeyEvent* event);

// What a key pressed in a reader asks of it.
enum class ReaderKey {
    none, // nothing the reader does itself (the event is ignored, so the window may take it)
    copy,
    selectAll,
    lineUp,
    lineDown,
    pageUp, // Page Up, Shift+Space
    pageDown,
    home,
    end,
    left,
    right,
};
ReaderKey readerKey(QKeyEvent* event);

// Where a vertical key moves a reader's top edge: a line or a page either way, or to either end
// (`end` being the top edge at the last page); `y` itself for any other key.
double scrolledTop(ReaderKey key, double y, double line, double page, double end);

// Copy and Select All belong to a focused reader ahead of the window's shortcuts: accepts such a
// shortcut override and returns true. A bare Space stays the window's.
bool claimsReaderShortcut(QEvent* event);

// Calls `report` for the user's scrolling with the bar: a drag, a click or step, and a wheel turned
// over it (which moves it as a drag does); not for the moves the reader makes itself.
void reportUserScrolls(QScrollBar* bar, std::function<void()> report);

} // namespace lectoria
