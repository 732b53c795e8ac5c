/*
 * Reports which application owns the active X11 window, and whether a window is on the current
 * workspace. Two connections share the work: the GUI's xcb connection delivers root property
 * changes to a native event filter, while a connection opened here answers the property reads. The
 * filter only queues a look; activeWindowChanged() then resolves the active window to an
 * application and signals when it differs from m_lastActive. Without the second connection no
 * filter is installed, and queries answer nothing, or true for the workspace question.
 */
#include "platform/x11/X11WorkspaceMonitor.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace lectoria {

namespace {

// One property's value, nothing when the window or the property is gone or has another type.
std::optional<QByteArray> readProperty(X11Connection& connection, ::Window window, Atom property, Atom type, int format)
{
    if (window == None)
        return std::nullopt;
    // The window belongs to another client and can vanish at any moment; the trap turns the
    // resulting X error into an empty result. It is asked only after XFree, so the data is
    // released on both paths.
    X11Connection::ErrorTrap trap(connection);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // 64 KiB of 32-bit units: far beyond any class or id a window sets.
    const int status = XGetWindowProperty(connection.display(), window, property, 0, 16384, False, type, &actualType,
        &actualFormat, &items, &remaining, &data);
    std::optional<QByteArray> value;
    // Success alone is not enough: Xlib also returns it for a missing property or one of another
    // type, with the actual type telling them apart.
    if (status == Success && actualType == type && actualFormat == format && data) {
        // Xlib hands 32-bit items as longs.
        const qsizetype itemSize = format == 32 ? qsizetype(sizeof(long)) : format / 8;
        // Where long has 8 bytes, two 32-bit items fill 16 bytes here, not 8; firstLong() relies
        // on this layout.
        value = QByteArray(reinterpret_cast<const char*>(data), qsizetype(items) * itemSize);
    }
    if (data)
        XFree(data);
    if (trap.failed())
        return std::nullopt;
    return value;
}

std::optional<unsigned long> firstLong(const std::optional<QByteArray>& value)
{
    if (!value || value->size() < qsizetype(sizeof(long)))
        return std::nullopt;
    // Xlib widens 32-bit items with their sign: 0xFFFFFFFF arrives as -1.
    return *reinterpret_cast<const unsigned long*>(value->constData()) & 0xFFFFFFFFul;
}

// The result can be empty, for blank input for instance; callers test for that.
QString nonEmpty(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

bool isXcb()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Every workspace (_NET_WM_DESKTOP of a sticky window).
constexpr unsigned long allWorkspaces = 0xFFFFFFFF;

} // namespace

X11WorkspaceMonitor::X11WorkspaceMonitor(std::optional<QString> ownBundleIdentifier, QObject* parent)
    : WorkspaceMonitor(std::move(ownBundleIdentifier), parent)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !isXcb())
        return;
    m_connection = X11Connection::open();
    if (!m_connection)
        return;
    m_activeWindowAtom = m_connection->atom("_NET_ACTIVE_WINDOW");

    // The GUI's connection normally listens to the root's properties already; make sure it does.
    xcb_connection_t* gui = x11->connection();
    // Window ids are valid across the whole server, so the root learnt on one connection can be
    // used on the other.
    const xcb_window_t root = xcb_window_t(m_connection->root());
    if (auto* attributes = xcb_get_window_attributes_reply(gui, xcb_get_window_attributes(gui, root), nullptr)) {
        if (!(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
            // Setting the mask replaces this client's whole selection on the root, so the bits
            // already chosen are kept; dropping them would cut the toolkit off from its own
            // events.
            const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(gui, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(gui);
        }
        free(attributes);
    }
    // Installed only once m_connection exists, because the filter dereferences it unchecked.
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The application already in front is the baseline, so a later notification about it is not
    // reported as an activation.
    m_lastActive = frontmostApplication();
}

X11WorkspaceMonitor::~X11WorkspaceMonitor()
{
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11WorkspaceMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client with SendEvent; it is masked off so that
    // 0x9C and 0x1C both count as a property notification (28).
    if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != m_connection->root() || notify->atom != m_activeWindowAtom)
        return false;
    // Looked at after the event has been handled: a burst of changes is read once, and no round trip
    // runs inside the GUI's event handling.
    if (!m_changePending) {
        m_changePending = true;
        QMetaObject::invokeMethod(this, &X11WorkspaceMonitor::activeWindowChanged, Qt::QueuedConnection);
    }
    // False in every case: the toolkit must still see the event.
    return false;
}

void X11WorkspaceMonitor::activeWindowChanged()
{
    // Cleared before the read, so that a change reported from here on queues another look instead
    // of being lost.
    m_changePending = false;
    std::optional<RunningApplication> application = frontmostApplication();
    // No active window (the desktop was clicked, or on XWayland a native window is in front)
    // activates nothing; the next window activated is news, even the last one's.
    if (!application) {
        m_lastActive.reset();
        return;
    }
    // Moving between two windows of one process with the same identifier is no activation; the
    // process alone would not tell apart applications that share one.
    if (m_lastActive && m_lastActive->processIdentifier == application->processIdentifier
        && m_lastActive->bundleIdentifier == application->bundleIdentifier)
        return;
    m_lastActive = application;
    Q_EMIT applicationActivated(*application);
}

std::optional<RunningApplication> X11WorkspaceMonitor::frontmostApplication()
{
    if (!m_connection)
        return std::nullopt;
    const auto window = firstLong(readProperty(*m_connection, m_connection->root(), m_activeWindowAtom, XA_WINDOW, 32));
    if (!window || *window == None)
        return std::nullopt;
    return applicationOfWindow(*window);
}

std::optional<RunningApplication> X11WorkspaceMonitor::applicationOfWindow(x11::Window window)
{
    if (!m_connection || window == None)
        return std::nullopt;
    RunningApplication application;
    if (const auto pid = m_connection->processOfWindow(window))
        application.processIdentifier = *pid;

    // Windows of this process need no lookup: the name and identifier are already known and take
    // precedence over any hint.
    if (application.processIdentifier == QCoreApplication::applicationPid()) {
        application.localizedName = QGuiApplication::applicationDisplayName();
        application.bundleIdentifier = ownBundleIdentifier();
        return application;
    }

    // The desktop entry the window names itself (GTK and KDE applications do), when it is installed.
    const Atom utf8 = m_connection->atom("UTF8_STRING");
    // The first hint that leads to an installed entry wins. One that is missing, blank or not
    // installed falls through to the next, and then to WM_CLASS.
    for (const char* hint : { "_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE" }) {
        const auto value = readProperty(*m_connection, window, m_connection->atom(hint), utf8, 8);
        if (!value)
            continue;
        QString id = nonEmpty(*value);
        // Both spellings of an id are accepted: "org.example.Editor.desktop" is looked up as
        // "org.example.Editor".
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(int(qstrlen(".desktop")));
        if (id.isEmpty())
            continue;
        if (const auto entry = m_desktopEntries.entryForId(id)) {
            application.bundleIdentifier = entry->id;
            if (!entry->name.isEmpty())
                application.localizedName = entry->name;
            break;
        }
    }

    QString instanceName;
    QString className;
    if (const auto wmClass = readProperty(*m_connection, window, XA_WM_CLASS, XA_STRING, 8)) {
        // WM_CLASS holds two terminated strings, instance then class: "editor\0Editor\0" splits
        // into "editor", "Editor" and an empty tail that is ignored.
        const QList<QByteArray> parts = wmClass->split('\0');
        instanceName = parts.size() > 0 ? nonEmpty(parts[0]) : QString();
        className = parts.size() > 1 ? nonEmpty(parts[1]) : QString();
    }
    if (!application.bundleIdentifier) {
        if (const auto entry = m_desktopEntries.entryForWindowClass(instanceName, className)) {
            application.bundleIdentifier = entry->id;
            if (!entry->name.isEmpty())
                application.localizedName = entry->name;
        }
    }
    // The last resort for whatever is still unset, filled in separately: an entry without a name
    // keeps its identifier and takes only its name from here.
    const QString windowClass = !className.isEmpty() ? className : instanceName;
    if (!application.bundleIdentifier && !windowClass.isEmpty())
        application.bundleIdentifier = windowClass;
    if (!application.localizedName && !windowClass.isEmpty())
        application.localizedName = windowClass;
    return application;
}

bool X11WorkspaceMonitor::isOnActiveWorkspace(const QWindow& window)
{
    // Whenever the answer cannot be known it is true. The handle is checked first because winId()
    // below would otherwise create a native window.
    if (!m_connection || !window.handle())
        return true;
    const auto current = cardinalProperty(m_connection->root(), "_NET_CURRENT_DESKTOP");
    const auto own = cardinalProperty(x11::Window(window.winId()), "_NET_WM_DESKTOP");
    if (!current || !own || *own == allWorkspaces)
        return true;
    return *own == *current;
}

// Callers must have checked m_connection, which is dereferenced here.
std::optional<unsigned long> X11WorkspaceMonitor::cardinalProperty(x11::Window window, const char* name)
{
    return firstLong(readProperty(*m_connection, window, m_connection->atom(name), XA_CARDINAL, 32));
}

} // namespace lectoria
