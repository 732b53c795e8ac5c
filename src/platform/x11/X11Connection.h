#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/x11/X11Types.h"

#include <sys/types.h>

namespace lectoria {

// One private Xlib connection with a hidden window of its own, used by a single thread. X errors of
// this connection are recorded here instead of reaching the process-wide handler, so a window that
// vanished mid-transfer fails one request instead of ending the process. Events are handed to the
// registered handlers, also while a caller waits for one particular event.
class X11Connection {
public:
    using EventHandler = std::function<void(const x11::Event&)>;

    // Nothing when the display cannot be opened (empty name: $DISPLAY).
    static std::unique_ptr<X11Connection> open(const QByteArray& displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    x11::Display* display() const { return m_display; }
    x11::Window window() const { return m_window; }
    x11::Window root() const { return m_root; }
    int fileDescriptor() const;

    x11::Atom atom(const char* name);
    QString atomName(x11::Atom atom);

    // Handlers see every event that no waiter claims, in arrival order.
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);

    // Flushes the requests, then hands every event already read or waiting on the socket to the
    // handlers.
    void dispatchPending();
    // A round trip: afterwards every event the server generated before it has been dispatched.
    void sync();
    // Waits until an event that `accepts` is read, dispatching every other event meanwhile.
    std::optional<x11::Event> waitForEvent(
        const std::function<bool(const x11::Event&)>& accepts, std::chrono::nanoseconds timeout);

    // Counts the errors this connection reports from construction to the check.
    class ErrorTrap {
    public:
        explicit ErrorTrap(X11Connection& connection);
        // Makes a round trip first, so that errors of requests made so far have arrived.
        bool failed();

    private:
        X11Connection& m_connection;
        unsigned long m_errorsBefore;
    };

    x11::Window selectionOwner(x11::Atom selection);

    // A timestamp of the server, taken from a property change on the hidden window.
    std::optional<x11::Time> serverTime(std::chrono::nanoseconds timeout = std::chrono::seconds(1));

    // The process that created the window: the server's client record (XRes), else the window's
    // _NET_WM_PID. Nothing for remote clients or when neither is known.
    std::optional<pid_t> processOfWindow(x11::Window window);

private:
    explicit X11Connection(x11::Display* display);
    void dispatch(const x11::Event& event);
    friend struct X11ErrorHook;

    x11::Display* m_display;
    x11::Window m_root = 0;
    x11::Window m_window = 0;
    std::map<QByteArray, x11::Atom> m_atoms;
    std::vector<std::pair<int, EventHandler>> m_handlers;
    int m_nextHandler = 1;
    unsigned long m_errorCount = 0;
    bool m_hasXRes = false;
};

} // namespace lectoria
