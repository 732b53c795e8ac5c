#include "platform/x11/X11Keyboard.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lectoria {

X11Keyboard::X11Keyboard(X11Connection& connection)
    : m_connection(connection)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    m_hasXTest = XTestQueryExtension(connection.display(), &eventBase, &errorBase, &major, &minor);
}

bool X11Keyboard::isModifierDown()
{
    Display* display = m_connection.display();
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return false;
    bool down = false;
    for (int i = 0; i < 8 * map->max_keypermod && !down; ++i) {
        const KeyCode code = map->modifiermap[i];
        down = code != 0 && (keys[code / 8] & (1 << (code % 8)));
    }
    XFreeModifiermap(map);
    return down;
}

::Window X11Keyboard::focusWindow()
{
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(m_connection.display(), &focus, &revert);
    return focus == PointerRoot ? None : focus;
}

bool X11Keyboard::postControlC()
{
    if (!m_hasXTest)
        return false;
    Display* display = m_connection.display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode c = XKeysymToKeycode(display, XK_c);
    if (control == 0 || c == 0)
        return false;
    X11Connection::ErrorTrap trap(m_connection);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, c, True, CurrentTime);
    XTestFakeKeyEvent(display, c, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    return !trap.failed();
}

} // namespace lectoria
