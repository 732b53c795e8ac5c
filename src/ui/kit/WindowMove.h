#pragma once

class QMouseEvent;
class QWidget;

namespace lectoria {

// Moves the window of `receiver` with the pointer, from the left-button press `press` that
// `receiver` has just been given. Where the platform lets the desktop move windows, the desktop's
// own move starts; on X11 the window follows the pointer itself until the button is released, since
// the window manager's move asked for from an XInput 2 press does not start under every window
// manager. The window keeps its focus state either way: the move never activates it.
void startWindowMove(QWidget& receiver, const QMouseEvent& press);

} // namespace lectoria
