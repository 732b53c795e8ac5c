/*
 * Subscribes to the XFixes notices for one selection and turns each into a step of the counter and
 * a new owner. The work is done in a handler that the connection calls with its events, so two
 * readings of the counter differ if a change was dispatched between them. Without a usable XFixes
 * there is neither handler nor subscription, and the destructor has nothing to undo.
 */
#include "platform/x11/X11SelectionMonitor.h"

#include "platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace lectoria {

X11SelectionMonitor::X11SelectionMonitor(X11Connection& connection, Atom selection)
    : m_connection(connection)
    , m_selection(selection)
{
    Display* display = connection.display();
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    m_available = XFixesQueryExtension(display, &m_eventBase, &errorBase) && XFixesQueryVersion(display, &major, &minor)
        && major >= 1;
    if (!m_available)
        return;
    // Notices tell only of changes, so the starting owner is asked for; it is not counted.
    m_owner = XGetSelectionOwner(display, selection);
    m_handler = connection.addEventHandler([this](const XEvent& event) {
        // Extension event numbers are assigned by the server, hence the offset from the base.
        if (event.type != m_eventBase + XFixesSelectionNotify)
            return;
        const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notice.selection != m_selection)
            return;
        ++m_changeCount;
        // The other two subtypes mean that the owner's window or client is gone.
        m_owner = notice.subtype == XFixesSetSelectionOwnerNotify ? notice.owner : None;
    });
    XFixesSelectSelectionInput(display, connection.root(), selection,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
            | XFixesSelectionClientCloseNotifyMask);
    connection.sync();
}

X11SelectionMonitor::~X11SelectionMonitor()
{
    if (!m_available)
        return;
    XFixesSelectSelectionInput(m_connection.display(), m_connection.root(), m_selection, 0);
    m_connection.removeEventHandler(m_handler);
}

void X11SelectionMonitor::refresh()
{
    m_connection.sync();
}

} // namespace lectoria
