/*
 * Starts a helper process that shows a window for the tests, and reads back what the window
 * manager publishes about windows. The start method takes the window id from the helper's ready
 * line, and the destructor ends the process by closing its standard input. The probe functions
 * keep no state between calls: each asks for a connection itself, and the property reads go
 * through longs(), where a failed read becomes an empty optional. A test that has changed a window
 * calls syncWithWindowManager() before probing, or it may read the state from before the change.
 */
#include "X11TestWindows.h"

#include "platform/x11/X11Connection.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lectoria::test {

// End of file on standard input ends the helper's loop. A helper still running after five seconds
// is killed, and waited for again so that QProcess is not destroyed with a live child.
X11TestWindow::~X11TestWindow()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool X11TestWindow::start(const QString& instanceName, const QString& className)
{
    m_process.start(QStringLiteral(X11_TEST_WINDOW_PATH), { instanceName, className });
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray output;
    // The line may arrive in pieces; one deadline covers all the reads together.
    const QDeadlineTimer deadline(30000);
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_process.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (!line.startsWith("ready "))
        return false;
    // The prefix "ready " is six characters long, so "ready 4194305" gives 4194305. Text that is
    // no number converts to 0, which counts as a failed start.
    m_window = line.mid(6).toULong();
    return m_window != 0;
}

bool hasXdotool()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // A crashed program is told apart by its exit status, since its exit code means nothing.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace X11Probe {

namespace {

std::optional<QList<unsigned long>> longs(unsigned long window, const char* property, Atom type)
{
    const auto connection = X11Connection::open();
    if (!connection)
        return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The window may already be gone; the trap turns the X error into a failed read.
    X11Connection::ErrorTrap trap(*connection);
    const int status = XGetWindowProperty(connection->display(), window, connection->atom(property), 0, 4096, False,
        type, &actualType, &format, &items, &remaining, &data);
    std::optional<QList<unsigned long>> values;
    if (status == Success && actualType == type && format == 32 && data) {
        // Xlib widens 32-bit items with their sign.
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        // From here an empty list means the property exists without items; nullopt means it is
        // absent or of another type.
        values = QList<unsigned long>();
        for (unsigned long i = 0; i < items; ++i)
            values->append(first[i] & 0xFFFFFFFFul);
    }
    if (data)
        XFree(data);
    if (trap.failed())
        return std::nullopt;
    return values;
}

unsigned long root()
{
    const auto connection = X11Connection::open();
    return connection ? connection->root() : 0;
}

} // namespace

unsigned long activeWindow()
{
    const auto values = longs(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return values && !values->isEmpty() ? values->first() : 0;
}

QStringList atomNames(unsigned long window, const char* property)
{
    QStringList names;
    const auto values = longs(window, property, XA_ATOM);
    if (!values)
        return names;
    const auto connection = X11Connection::open();
    for (unsigned long atom : *values)
        names << connection->atomName(atom);
    return names;
}

std::optional<unsigned long> cardinal(unsigned long window, const char* property)
{
    const auto values = longs(window, property, XA_CARDINAL);
    if (!values || values->isEmpty())
        return std::nullopt;
    return values->first();
}

QList<unsigned long> stackingOrder()
{
    return longs(root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW).value_or(QList<unsigned long>());
}

bool syncWithWindowManager()
{
    const auto connection = X11Connection::open();
    if (!connection)
        return false;
    Display* display = connection->display();
    XSetWindowAttributes attributes {};
    // The reply arrives as a property change on this window, so it must be selected before the
    // request is sent.
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(display, connection->root(), 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWEventMask, &attributes);
    const Atom extents = connection->atom("_NET_FRAME_EXTENTS");
    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = connection->atom("_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(display, connection->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    const auto answered = connection->waitForEvent(
        [&](const XEvent& event) {
            return event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == extents;
        },
        std::chrono::seconds(20));
    XDestroyWindow(display, window);
    XSync(display, False);
    return answered.has_value();
}

} // namespace X11Probe

} // namespace lectoria::test
