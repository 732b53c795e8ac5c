/*
 * Asks the server or Xlib's keymap for each answer at the moment of the call and keeps no keyboard
 * state between calls. The one thing remembered is whether XTest exists: the constructor finds
 * out, and posting keys depends on it while the queries work without it. Every map or description
 * that Xlib allocates is freed before its method returns, so results are plain numbers copied out
 * of it.
 */
#include "platform/x11/X11Keyboard.h"

#include "platform/x11/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>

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
    // One bit for each of the 256 key codes: code 50 is bit 2 of byte 6 (50 / 8 = 6, 50 % 8 = 2).
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return false;
    bool down = false;
    // The map has 8 rows, one per modifier, of max_keypermod slots each. Unused slots hold 0,
    // which is no key and must not be looked up in the bits.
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
    // PointerRoot is a special value and not a window, so it must not reach callers as an id.
    return focus == PointerRoot ? None : focus;
}

bool X11Keyboard::postControlC()
{
    if (!m_hasXTest)
        return false;
    Display* display = m_connection.display();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode c = XKeysymToKeycode(display, XK_c);
    // Both codes are checked before the first event, so a sequence is not begun that cannot be
    // completed.
    if (control == 0 || c == 0)
        return false;
    X11Connection::ErrorTrap trap(m_connection);
    // Control goes down first and up last, so that C is typed while it is held. Without the
    // matching releases the server would go on treating the keys as pressed.
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, c, True, CurrentTime);
    XTestFakeKeyEvent(display, c, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    return !trap.failed();
}

std::optional<unsigned> X11Keyboard::keyCodeOfKeyName(const char* xkbKeyName)
{
    Display* display = m_connection.display();
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (!keyboard)
        return std::nullopt;
    std::optional<unsigned> found;
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !found; ++code) {
            // XKB names are four bytes without a terminator when full ("AD03"), hence the bounded
            // compare; shorter names are padded with zeros.
            if (strncmp(keyboard->names->keys[code].name, xkbKeyName, XkbKeyNameLength) == 0)
                found = unsigned(code);
        }
    }
    // True frees every part of the description, the names included, whatever the mask says.
    XkbFreeKeyboard(keyboard, 0, True);
    return found;
}

std::optional<unsigned> X11Keyboard::keyCodeOfKeysym(unsigned long keysym)
{
    const KeyCode code = XKeysymToKeycode(m_connection.display(), keysym);
    if (code == 0)
        return std::nullopt;
    return unsigned(code);
}

unsigned X11Keyboard::modifierMaskOf(unsigned long keysym)
{
    const auto code = keyCodeOfKeysym(keysym);
    // Code 0 stops here: it would match the map's empty slots below.
    if (!code)
        return 0;
    XModifierKeymap* map = XGetModifierMapping(m_connection.display());
    if (!map)
        return 0;
    unsigned mask = 0;
    // The row number is the bit number: a key found in row 6 gives 1 << 6 = 64, which is Mod4Mask.
    // A key listed in several rows gets the lowest one.
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            if (map->modifiermap[modifier * map->max_keypermod + i] == *code) {
                mask = 1u << modifier;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

} // namespace lectoria
