/*
 * Keeps the foreground colour that the system tray publishes in a property of its window. The
 * constructor finds the screen and the atoms, installs a native event filter and reads the colour
 * once. After that the filter watches for a new tray, a change of the property and the end of the
 * tray's window, and each of these queues a refresh. A refresh asks the server again for the tray
 * and its colour and emits `changed` only if the result differs. On a platform other than xcb the
 * connection stays null and none of this starts.
 */
#include "platform/x11/X11TrayPalette.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace lectoria {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    // With false the atom is created if it does not exist yet, so a tray that starts later gets
    // the same number for the name.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Adds events to what this client hears of a window it may not own.
void listenTo(xcb_connection_t* connection, xcb_window_t window, uint32_t events)
{
    // The present mask is read first because setting a mask replaces this client's whole mask for
    // the window. Qt uses the same connection, and its own events would stop. Adding 0x20000
    // (structure) to 0x400000 (property) gives 0x420000.
    auto* attributes
        = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes)
        return;
    if ((attributes->your_event_mask & events) != events) {
        const uint32_t mask = attributes->your_event_mask | events;
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    std::free(attributes);
}

} // namespace

X11TrayPalette::X11TrayPalette(QObject* parent)
    : QObject(parent)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* connection = x11->connection();
    const int screenNumber = x11->display() ? DefaultScreen(x11->display()) : 0;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The setup lists the screens in order, and `rem` counts those left, so 0 means that the
    // number lies past the end.
    for (int index = 0; screens.rem && index < screenNumber; ++index)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    m_connection = connection;
    m_root = screens.data->root;
    // Each screen has its own tray selection: screen 0 gives _NET_SYSTEM_TRAY_S0. The atoms must
    // be set before the filter and `refresh` compare or ask with them.
    m_selectionAtom = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    m_colorsAtom = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    m_managerAtom = internAtom(connection, "MANAGER");
    // A new tray announces itself to the root window.
    listenTo(connection, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // A tray that is already running does not announce itself again, so it is looked up now.
    refresh();
}

X11TrayPalette::~X11TrayPalette()
{
    // A null connection means that the filter was not installed, and the application object may be
    // gone before this one.
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<QColor> X11TrayPalette::foregroundOf(const QList<std::uint32_t>& values)
{
    if (values.size() < 3)
        return std::nullopt;
    for (qsizetype index = 0; index < 3; ++index) {
        // Channels are 16 bits wide. Without this check the narrowing below would turn 0x10000
        // into 0 and give a wrong colour instead of none.
        if (values[index] > 0xFFFF)
            return std::nullopt;
    }
    return QColor::fromRgba64(quint16(values[0]), quint16(values[1]), quint16(values[2]));
}

bool X11TrayPalette::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events sent by another client, as the tray's announcement is: 33 arrives
    // as 161. Left in, it would keep the message from matching its case.
    switch (event->response_type & ~0x80) {
    case XCB_CLIENT_MESSAGE: {
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // MANAGER is announced for other selections as well; the second item names the one meant.
        if (client->window == m_root && client->type == m_managerAtom && client->format == 32
            && client->data.data32[1] == m_selectionAtom)
            scheduleRefresh();
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (m_manager && notify->window == m_manager && notify->atom == m_colorsAtom)
            scheduleRefresh();
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // The refresh then finds no owner, or a successor, and drops or replaces the colour.
        if (m_manager && destroyed->window == m_manager)
            scheduleRefresh();
        break;
    }
    default:
        break;
    }
    // Qt follows the tray's arrival itself: the events go on to it.
    return false;
}

void X11TrayPalette::scheduleRefresh()
{
    // Read after the event has been handled: no round trip inside the GUI's event handling.
    if (m_refreshPending)
        return;
    // Several events before the queued call runs lead to one read.
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &X11TrayPalette::refresh, Qt::QueuedConnection);
}

void X11TrayPalette::refresh()
{
    // Reset before the reads, so that an event handled from here on can queue another refresh.
    m_refreshPending = false;
    auto* connection = static_cast<xcb_connection_t*>(m_connection);
    if (!connection)
        return;
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selectionAtom), nullptr);
    const xcb_window_t manager = owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(owner);
    // Listening starts before the colours are read, so a change made after the read still raises
    // an event. The same tray is not subscribed to again.
    if (manager != m_manager) {
        m_manager = manager;
        if (manager != XCB_WINDOW_NONE)
            listenTo(connection, manager, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }

    std::optional<QColor> foreground;
    if (manager != XCB_WINDOW_NONE) {
        // The length counts 32-bit units: twelve values, of which `foregroundOf` uses the first
        // three.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, false, manager, m_colorsAtom, XCB_ATOM_CARDINAL, 0, 12), nullptr);
        // A tray without the property answers with type None and format 0, which leaves the colour
        // empty.
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_CARDINAL) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes: 48 make 12 values. Fewer than three give no colour.
            const int count = xcb_get_property_value_length(reply) / 4;
            foreground = foregroundOf(QList<std::uint32_t>(data, data + count));
        }
        std::free(reply);
    }
    // A tray that goes away turns a colour into none, which counts as a change too.
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    Q_EMIT changed();
}

} // namespace lectoria
