/*
 * Grabs one key with Super on the root window, once per lock combination, and turns the key events
 * that come back into single pressed signals. The separate m_lookup connection serves to read the
 * keymap and the root, while the grabs go through the GUI's connection, because a grab's events
 * arrive on the connection that made it. Grabbing fills m_key and releasing uses the same values,
 * so m_key must not change while the grab is held. The event filter goes in at construction where
 * possible, so display changes are reported without a grab too.
 */
#include "platform/x11/X11GlobalHotKey.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Keyboard.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace lectoria {

namespace {

xcb_connection_t* guiConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

X11GlobalHotKey::X11GlobalHotKey(QObject* parent)
    : QObject(parent)
{
    if (isSupported())
        watchDisplay();
}

void X11GlobalHotKey::watchDisplay()
{
    xcb_connection_t* connection = guiConnection();
    if (!m_lookup)
        m_lookup = X11Connection::open();
    if (!connection || !m_lookup)
        return;
    m_root = m_lookup->root();
    static constexpr char keyboardExtension[] = "XKEYBOARD";
    if (auto* reply = xcb_query_extension_reply(connection,
            xcb_query_extension(connection, uint16_t(sizeof keyboardExtension - 1), keyboardExtension), nullptr)) {
        if (reply->present)
            m_keyboardEvents = reply->first_event;
        std::free(reply);
    }
    static constexpr char checkProperty[] = "_NET_SUPPORTING_WM_CHECK";
    // The atom is created if it does not exist yet, so a window manager that starts later is
    // noticed too.
    if (auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(sizeof checkProperty - 1), checkProperty), nullptr)) {
        m_windowManagerCheck = reply->atom;
        std::free(reply);
    }
    // The GUI's connection normally hears the root's properties already; make sure it does.
    const auto root = xcb_window_t(m_root);
    if (auto* attributes
        = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr)) {
        if (!(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            // The new mask replaces this client's whole mask for the root, so the bits the toolkit
            // selected must be carried over.
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection);
        }
        std::free(attributes);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filterInstalled = true;
}

X11GlobalHotKey::~X11GlobalHotKey()
{
    ungrab();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11GlobalHotKey::isSupported()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && guiConnection();
}

bool X11GlobalHotKey::lookUpKey()
{
    if (!m_lookup)
        m_lookup = X11Connection::open();
    if (!m_lookup)
        return false;
    X11Keyboard keyboard(*m_lookup);
    // The position name comes first, so a layout printing another letter there still yields the
    // same physical key; the keysym is the fallback for a keymap without that name.
    std::optional<unsigned> keyCode = keyboard.keyCodeOfKeyName("AD03");
    if (!keyCode)
        keyCode = keyboard.keyCodeOfKeysym(XK_e);
    if (!keyCode)
        return false;
    unsigned super = keyboard.modifierMaskOf(XK_Super_L);
    if (super == 0)
        super = keyboard.modifierMaskOf(XK_Super_R);
    if (super == 0)
        super = Mod4Mask;
    const unsigned numLock = keyboard.modifierMaskOf(XK_Num_Lock);
    m_key.keyCode = *keyCode;
    m_key.modifiers = super;
    // A grab matches the exact modifier state. With Super at 64, Caps Lock at 2 and Num Lock at
    // 16, the variants 0, 2, 16 and 18 lead to grabs for 64, 66, 80 and 82. A Num Lock mask that
    // is zero or equal to Super's would only repeat the first two.
    m_key.lockVariants = { 0, LockMask };
    if (numLock != 0 && numLock != super) {
        m_key.lockVariants.push_back(numLock);
        m_key.lockVariants.push_back(numLock | LockMask);
    }
    m_root = m_lookup->root();
    return true;
}

bool X11GlobalHotKey::grab()
{
    if (m_grabbed)
        return true;
    xcb_connection_t* connection = guiConnection();
    if (!connection || !lookUpKey())
        return false;
    // All requests go out before the first answer is awaited; being checked, they return their
    // errors here and not through the event queue.
    std::vector<xcb_void_cookie_t> cookies;
    for (const unsigned variant : m_key.lockVariants) {
        cookies.push_back(xcb_grab_key_checked(connection, 0, xcb_window_t(m_root), uint16_t(m_key.modifiers | variant),
            xcb_keycode_t(m_key.keyCode), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::vector<unsigned> taken;
    for (size_t i = 0; i < cookies.size(); ++i) {
        // BadAccess: another client holds this combination.
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookies[i]))
            std::free(error);
        else
            taken.push_back(m_key.lockVariants[i]);
    }
    // If one of four variants is refused, the three obtained are released here; ungrab() would do
    // nothing, as m_grabbed is still false.
    if (taken.size() != m_key.lockVariants.size()) {
        ungrabVariants(taken);
        return false;
    }
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    m_grabbed = true;
    // A key state left from an earlier grab would make the first press look like a repeat.
    m_isDown = false;
    m_lastReleaseTime.reset();
    return true;
}

bool X11GlobalHotKey::isFree()
{
    if (m_grabbed)
        return true;
    // Tests by really grabbing. After a failure grab() has already given back its part, and
    // ungrab() returns at once.
    const bool free = grab();
    ungrab();
    return free;
}

void X11GlobalHotKey::ungrab()
{
    if (!m_grabbed)
        return;
    m_grabbed = false;
    ungrabVariants(m_key.lockVariants);
}

void X11GlobalHotKey::ungrabVariants(const std::vector<unsigned>& variants)
{
    xcb_connection_t* connection = guiConnection();
    if (!connection)
        return;
    for (const unsigned variant : variants)
        xcb_ungrab_key(
            connection, xcb_keycode_t(m_key.keyCode), xcb_window_t(m_root), uint16_t(m_key.modifiers | variant));
    // xcb buffers requests; without the flush the server could keep the grab until something else
    // is sent.
    xcb_flush(connection);
}

bool X11GlobalHotKey::isDisplayChange(const void* message) const
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by a client through SendEvent; clearing it leaves the event
    // number.
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER;
    // A keyboard-extension event names its kind in its second byte: a new keyboard (0) or a new map (1).
    if (m_keyboardEvents != 0 && type == m_keyboardEvents)
        return event->pad0 <= 1;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return m_windowManagerCheck != 0 && property->window == xcb_window_t(m_root)
            && property->atom == m_windowManagerCheck;
    }
    return false;
}

bool X11GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    if (isDisplayChange(message)) {
        // The key is looked up afresh at the next grab.
        m_lookup.reset();
        // The reset leaves m_key alone, so a grab made with the old key code can still be
        // released. Returning false lets the toolkit handle the change as well.
        Q_EMIT displayChanged();
        return false;
    }
    if (!m_grabbed)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const bool isOurKey = (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && key->event == xcb_window_t(m_root)
        && key->detail == xcb_keycode_t(m_key.keyCode);
    // The server repeats a held key as a release and a press of the same moment, one right after
    // the other (or, for clients that ask for it, as presses alone).
    const std::optional<unsigned> releasedJustBefore = std::exchange(m_lastReleaseTime, std::nullopt);
    if (!isOurKey)
        return false;
    if (type == XCB_KEY_RELEASE) {
        m_isDown = false;
        m_lastReleaseTime = unsigned(key->time);
        return true;
    }
    // After a release at time 5000, a press at 5000 is a repeat and one at 5030 is new. m_isDown
    // covers repeats that come as presses alone.
    const bool isRepeat = m_isDown || releasedJustBefore == unsigned(key->time);
    m_isDown = true;
    // Bits besides Super are ignored, so state 66 (Super 64, Caps Lock 2) passes.
    if (!isRepeat && (key->state & m_key.modifiers) == m_key.modifiers)
        Q_EMIT pressed();
    return true;
}

} // namespace lectoria
