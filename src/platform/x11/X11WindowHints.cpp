/*
 * Writes window manager properties for a floating window and finds out whether a compositor is
 * running, both over the GUI's own xcb connection. Each entry point first checks that the
 * application runs on the xcb platform and returns early otherwise. Names become atoms through a
 * round trip to the server, and replies are held by smart pointers that free them.
 */
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace lectoria::X11WindowHints {

namespace {

// xcb allocates replies with malloc, so they are released with free rather than delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// The 0 lets the server create an atom that does not exist yet, so a failed request is what yields
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void prepareFloatingPanel(QWindow& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t* connection = x11->connection();
    // winId() creates the native window if there is none yet, so the properties can be written
    // before the first show.
    const auto id = xcb_window_t(window.winId());

    // On every workspace.
    const uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
        32, 1, &everyDesktop);

    // The toolkit merges the states it finds on a hidden window with its own when it shows it.
    const xcb_atom_t stateAtom = atom(connection, "_NET_WM_STATE");
    QList<xcb_atom_t> states;
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes 4: a value of 8 bytes yields two atoms.
        states = QList<xcb_atom_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    for (const char* name :
        { "_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" }) {
        const xcb_atom_t state = atom(connection, name);
        if (state != XCB_ATOM_NONE && !states.contains(state))
            states.append(state);
    }
    // This replaces the whole list, which is why the states already present were read first; an
    // unreadable list counts as empty.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(states.size()),
        states.constData());
    xcb_flush(connection);
}

bool lacksCompositing()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    xcb_connection_t* connection = x11->connection();
    // A compositing manager owns the selection _NET_WM_CM_S<screen> of the screen it draws.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // A null name stands for the DISPLAY variable: ":0.1" gives screen 1, hence the selection
    // _NET_WM_CM_S1.
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    const xcb_atom_t selection = atom(connection, name.constData());
    if (selection == XCB_ATOM_NONE)
        return true;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeReply> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    // A failed request counts as no owner, so compositing is then reported as lacking.
    return !owner || owner->owner == XCB_WINDOW_NONE;
}

} // namespace lectoria::X11WindowHints
