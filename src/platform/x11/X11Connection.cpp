/*
 * Wraps one Xlib display whose errors are counted per connection and whose events go either to a
 * waiting caller or to the registered handlers. The constructor enters the display in a locked
 * process-wide map before it hooks in the error callback, which finds its connection there.
 * Requests that may fail compare the error count before and after. A waiting caller passes on the
 * events it does not want, so handlers can also run inside serverTime.
 */
#include "platform/x11/X11Connection.h"

#include "base/async/Clock.h"
#include "platform/x11/X11DisplayLoss.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <mutex>
#include <poll.h>

namespace lectoria {

// Errors of our connections end here: Xlib's default handler would exit the process, and the
// process-wide handler belongs to the GUI toolkit.
struct X11ErrorHook {
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Keyed by display because the error callback gets no pointer of ours; touched only under
    // lock().
    static std::map<Display*, X11Connection*>& connections()
    {
        static std::map<Display*, X11Connection*> map;
        return map;
    }
    // Returning 1 tells Xlib that the error is dealt with, and the zero result makes a call
    // waiting for a reply report failure. Returning 0 passes the error of an unregistered display
    // on to the process-wide handler.
    static int onError(Display* display, xError*, XExtCodes*, int* result)
    {
        std::lock_guard guard(lock());
        const auto found = connections().find(display);
        if (found == connections().end())
            return 0;
        ++found->second->m_errorCount;
        *result = 0;
        return 1;
    }
};

std::unique_ptr<X11Connection> X11Connection::open(const QByteArray& displayName)
{
    Display* display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display)
    : m_display(display)
{
    {
        std::lock_guard guard(X11ErrorHook::lock());
        X11ErrorHook::connections()[m_display] = this;
    }
    X11DisplayLoss::watch(m_display);
    // XAddExtension only reserves a local slot here, which gives this display an error callback of
    // its own and leaves the process-wide handler alone.
    XExtCodes* codes = XAddExtension(m_display);
    XESetError(m_display, codes->extension, &X11ErrorHook::onError);

    m_root = DefaultRootWindow(m_display);
    XSetWindowAttributes attributes {};
    // serverTime waits for property changes on this window and would time out without this mask.
    attributes.event_mask = PropertyChangeMask;
    m_window = XCreateWindow(
        m_display, m_root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);

    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Client id queries came with XRes 1.2: version 1.0 leaves the flag false, 1.2 and 2.0 set it.
    m_hasXRes = XResQueryExtension(m_display, &eventBase, &errorBase) && XResQueryVersion(m_display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 2));
    XSync(m_display, False);
}

X11Connection::~X11Connection()
{
    XDestroyWindow(m_display, m_window);
    {
        // Before the display goes: a new connection may get the same address.
        std::lock_guard guard(X11ErrorHook::lock());
        X11ErrorHook::connections().erase(m_display);
    }
    XCloseDisplay(m_display);
}

int X11Connection::fileDescriptor() const
{
    return ConnectionNumber(m_display);
}

Atom X11Connection::atom(const char* name)
{
    const QByteArray key(name);
    const auto found = m_atoms.find(key);
    if (found != m_atoms.end())
        return found->second;
    const Atom value = XInternAtom(m_display, name, False);
    m_atoms.emplace(key, value);
    return value;
}

QString X11Connection::atomName(Atom atom)
{
    if (atom == None)
        return {};
    ErrorTrap trap(*this);
    char* name = XGetAtomName(m_display, atom);
    if (!name)
        return {};
    QString result = QString::fromLatin1(name);
    XFree(name);
    return result;
}

int X11Connection::addEventHandler(EventHandler handler)
{
    const int id = m_nextHandler++;
    m_handlers.emplace_back(id, std::move(handler));
    return id;
}

void X11Connection::removeEventHandler(int id)
{
    std::erase_if(m_handlers, [id](const auto& entry) { return entry.first == id; });
}

void X11Connection::dispatch(const XEvent& event)
{
    // A copy: a handler may add or remove handlers.
    const auto handlers = m_handlers;
    // A handler removed during this event may still get it from the copy; one added starts with
    // the next event.
    for (const auto& [id, handler] : handlers)
        handler(event);
}

void X11Connection::dispatchPending()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        dispatch(event);
    }
}

x11::Window X11Connection::selectionOwner(x11::Atom selection)
{
    return XGetSelectionOwner(m_display, selection);
}

void X11Connection::sync()
{
    XSync(m_display, False);
    dispatchPending();
}

std::optional<XEvent> X11Connection::waitForEvent(
    const std::function<bool(const XEvent&)>& accepts, std::chrono::nanoseconds timeout)
{
    const auto deadline = BootClock::shared().now() + timeout;
    for (;;) {
        // The queue is drained before the clock is checked, so an event already read is found even
        // with a zero timeout. On an empty queue XPending also flushes the buffered requests,
        // which must be out before the poll sleeps.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (accepts(event))
                return event;
            dispatch(event);
        }
        const auto remaining = deadline - BootClock::shared().now();
        if (remaining <= std::chrono::nanoseconds::zero())
            return std::nullopt;
        pollfd descriptor { fileDescriptor(), POLLIN, 0 };
        // Rounded up, so that 0.4 ms left sleeps 1 ms instead of spinning with 0; a quiet wait of
        // 2.5 s is polled as 1000, 1000 and 500 ms.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(milliseconds, 1000)));
    }
}

X11Connection::ErrorTrap::ErrorTrap(X11Connection& connection)
    : m_connection(connection)
    , m_errorsBefore(connection.m_errorCount)
{
}

// The count is never reset, so traps can nest: 3 before and 4 now means failure. An error still on
// its way from a request made before the trap counts as well.
bool X11Connection::ErrorTrap::failed()
{
    XSync(m_connection.m_display, False);
    return m_connection.m_errorCount != m_errorsBefore;
}

std::optional<Time> X11Connection::serverTime(std::chrono::nanoseconds timeout)
{
    const Atom property = atom("_LECTORIA_TIMESTAMP");
    // Appending nothing keeps the property's value but still makes the server send a
    // PropertyNotify carrying its time.
    XChangeProperty(m_display, m_window, property, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    const auto event = waitForEvent(
        [&](const XEvent& candidate) {
            return candidate.type == PropertyNotify && candidate.xproperty.window == m_window
                && candidate.xproperty.atom == property;
        },
        timeout);
    if (!event)
        return std::nullopt;
    return event->xproperty.time;
}

std::optional<pid_t> X11Connection::processOfWindow(::Window window)
{
    if (window == None)
        return std::nullopt;
    if (m_hasXRes) {
        XResClientIdSpec spec { window, XRES_CLIENT_ID_PID_MASK };
        long count = 0;
        XResClientIdValue* values = nullptr;
        ErrorTrap trap(*this);
        if (XResQueryClientIds(m_display, 1, &spec, &count, &values) == Success) {
            std::optional<pid_t> pid;
            for (long i = 0; i < count && !pid; ++i) {
                const pid_t candidate = XResGetClientPid(&values[i]);
                if (candidate > 0)
                    pid = candidate;
            }
            XResClientIdsDestroy(count, values);
            if (pid)
                return pid;
        }
        // The round trip brings in errors of the XRes query, so they are counted before the next
        // trap starts.
        trap.failed();
    }
    ErrorTrap trap(*this);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(
        m_display, window, atom("_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &items, &remaining, &data);
    std::optional<pid_t> pid;
    // Xlib hands out 32-bit items as longs, 8 bytes each on 64-bit Linux, hence the cast before
    // narrowing. A missing property comes back with type None and fails this test.
    if (status == Success && type == XA_CARDINAL && format == 32 && items == 1 && data)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    trap.failed();
    if (pid && *pid > 0)
        return pid;
    return std::nullopt;
}

} // namespace lectoria
