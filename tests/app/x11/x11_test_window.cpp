// A bare X11 application window for the window tests: another process's window with the WM_CLASS
// given on the command line, and nothing else the desktop could recognise it by. Prints
// "ready <window id>" once the window is mapped and runs until its standard input closes.
//
//     x11_test_window <instance> <class>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: x11_test_window <instance> <class>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 240, 160, 0,
        BlackPixel(display, screen), WhitePixel(display, screen));
    XClassHint hint { argv[1], argv[2] };
    XSetClassHint(display, window, &hint);
    XStoreName(display, window, argv[2]);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);

    bool ready = false;
    pollfd descriptors[2] = { { ConnectionNumber(display), POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !ready) {
                ready = true;
                std::printf("ready %lu\n", window);
                std::fflush(stdout);
            }
        }
        if (poll(descriptors, 2, -1) < 0)
            break;
        if (descriptors[1].revents) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    XCloseDisplay(display);
    return 0;
}
