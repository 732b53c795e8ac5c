#pragma once

#include "platform/x11/X11Types.h"

#include <cstdint>

namespace lectoria {

class X11Connection;

// Counts the changes of a selection's owner as the server reports them (XFixes): every new owner,
// every clearing, and an owner's window or client going away. The count and the owner are as
// of the events dispatched so far; `refresh` brings them up to date with a round trip.
class X11SelectionMonitor {
public:
    X11SelectionMonitor(X11Connection& connection, x11::Atom selection);
    ~X11SelectionMonitor();
    X11SelectionMonitor(const X11SelectionMonitor&) = delete;
    X11SelectionMonitor& operator=(const X11SelectionMonitor&) = delete;

    // False when the server lacks XFixes; nothing is counted then.
    bool isAvailable() const { return m_available; }
    void refresh();
    std::uint64_t changeCount() const { return m_changeCount; }
    // The owner after the last counted change (None: nobody owns the selection).
    x11::Window owner() const { return m_owner; }

private:
    X11Connection& m_connection;
    x11::Atom m_selection;
    bool m_available = false;
    int m_eventBase = 0;
    int m_handler = 0;
    std::uint64_t m_changeCount = 0;
    x11::Window m_owner = x11::noResource;
};

} // namespace lectoria
