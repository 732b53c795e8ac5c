#pragma once

class QWindow;

namespace lectoria::X11WindowHints {

// Asks the window manager to keep the window on every workspace, above other windows and off the
// taskbar and the pager. Call before each showing: the window manager drops a window's states when
// it is hidden. Does nothing when the GUI does not run on X11.
void prepareFloatingPanel(QWindow& window);

// Whether the GUI runs on X11 with no compositing manager: translucent pixels of a window then show
// black, and a window that is not rectangular needs a shape of its own.
bool lacksCompositing();

} // namespace lectoria::X11WindowHints
