#pragma once

#include "platform/x11/X11Types.h"

#include <QObject>

#include <functional>

namespace lectoria {

// Losing the X display (the session ends: the X server, or the compositor with its XWayland, goes
// away) is a quit. libX11 would otherwise end the process with exit(1) from whichever thread noticed,
// every other thread still running, nothing saved and the desktop entries Lectoria wrote left behind.
// Every connection of the process reports the loss here instead, and its calls then fail without
// waiting; `onLost` runs once, on `context`'s thread (the GUI thread, whose main loop is GLib's).
class X11DisplayLoss {
public:
    // Takes over libX11's handling of a broken connection for the process and for the GUI's own
    // connection. After the application object exists.
    static void install(QObject* context, std::function<void()> onLost);
    // A connection of our own goes the same way.
    static void watch(x11::Display* display);
    static bool hasHappened();
};

} // namespace lectoria
