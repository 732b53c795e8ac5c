#pragma once

#include <QProcessEnvironment>

#include <vector>

namespace lectoria::WaylandSession {

// Whether the desktop session is a Wayland one: XDG_SESSION_TYPE says so when it is "wayland" or
// "x11", else WAYLAND_DISPLAY is set.
// There the compositor tells no X11 client which window is active, takes no key grab for the whole
// desktop and accepts no synthetic key press for a native client.
bool isActive();
bool isActive(const QProcessEnvironment& environment);

// Whether the session's desktop is GNOME (XDG_CURRENT_DESKTOP names it).
bool isGnome(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The arguments for the application object: those given, plus "-platform xcb" where a Wayland session
// has XWayland (DISPLAY is set) and neither QT_QPA_PLATFORM nor the arguments choose a platform. The
// mini player needs a place of its own on screen, to stay above other windows and to take no focus,
// which Wayland grants no ordinary client; on XWayland the window manager grants all three. Passed as
// arguments rather than through the environment, so that programs Lectoria starts keep their own
// choice. The object must outlive the application object, which keeps references to both.
class PlatformArguments {
public:
    PlatformArguments(
        int argc, char** argv, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    PlatformArguments(const PlatformArguments&) = delete;
    PlatformArguments& operator=(const PlatformArguments&) = delete;

    int& argc() { return m_argc; }
    char** argv() { return m_argv.data(); }
    bool choseXWayland() const { return m_choseXWayland; }

private:
    int m_argc = 0;
    std::vector<char*> m_argv;
    bool m_choseXWayland = false;
};

} // namespace lectoria::WaylandSession
