#pragma once

// Xlib's handle types under names of our own, so that headers need not include Xlib, whose macros
// (None, Bool, Status, KeyPress, …) clash with Qt's names.
struct _XDisplay;
union _XEvent;

namespace lectoria::x11 {

using Atom = unsigned long;
using Window = unsigned long;
using Time = unsigned long;
using Display = _XDisplay;
using Event = _XEvent;

// Xlib's None.
constexpr unsigned long noResource = 0;

} // namespace lectoria::x11
