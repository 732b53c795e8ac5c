#pragma once

#include "platform/x11/X11Types.h"

#include <optional>

namespace lectoria {

class X11Connection;

// The keyboard as the server sees it, and key presses made through XTest.
class X11Keyboard {
public:
    explicit X11Keyboard(X11Connection& connection);

    // False when the server lacks XTest: no key press can be made then.
    bool canPostKeys() const { return m_hasXTest; }
    // Whether any key of a modifier (Shift, Control, Alt, Super, …) is held down now.
    bool isModifierDown();
    // The window that has the keyboard focus (None when focus follows the pointer or is nowhere).
    x11::Window focusWindow();
    // Presses and releases Ctrl+C through XTest: it reaches whichever window has the focus.
    // False when nothing was sent (no XTest, no key for C or Control in the keymap).
    bool postControlC();

    // The key code of the key at a position of the keyboard, by its XKB name ("AD03": where the E
    // of an ANSI keyboard is, whatever the layout prints on it); nothing when no key has that name.
    std::optional<unsigned> keyCodeOfKeyName(const char* xkbKeyName);
    // The key code that types the keysym in the keymap now; nothing when none does.
    std::optional<unsigned> keyCodeOfKeysym(unsigned long keysym);
    // The modifier mask (Mod4Mask, …) the keysym's key sets; 0 when it sets none.
    unsigned modifierMaskOf(unsigned long keysym);

private:
    X11Connection& m_connection;
    bool m_hasXTest = false;
};

} // namespace lectoria
