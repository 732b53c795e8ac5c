#pragma once

class QWindow;

namespace lectoria::X11WindowHints {

// Asks the window manager to keep the window on every workspace, above other windows and off the
// taskbar and the pager. Call before each showing: the window manager drops a window's states when
// it is hidden. Does nothing when the GUI does not run on X11.
void prepareFloatingPanel(QWindow& window);

} // namespace lectoria::X11WindowHints
