/*
 * Keeps track of the application in front, fed by events and one initial scan on the accessibility
 * bus, by the wrapped monitor and by this process's own activation. News takes a number from
 * `m_nextSequence` when it arrives, because finding the application behind a bus name needs
 * several waits and lookups can finish out of order; `activated` then drops what is older than the
 * news already applied. Coroutines keep a weak pointer to `m_alive` and test it after waiting,
 * before they touch members again.
 */
#include "platform/a11y/AccessibilityWorkspaceMonitor.h"

#include "base/async/Coroutines.h"
#include "platform/a11y/AccessibilityBus.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>

namespace lectoria {

namespace {

constexpr std::chrono::milliseconds callTimeout { 2000 };
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

QByteArray procFile(qint64 pid, const char* name)
{
    // A process that has ended, or a file this user may not read, gives an empty array, which the
    // callers treat as no clue.
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Far beyond any control group or environment an application has.
    return file.read(1 << 20);
}

// systemd's escaping of a unit name's part: "\x2d" for "-", and so on.
QString unescapeUnitPart(const QString& part)
{
    QString text;
    for (qsizetype index = 0; index < part.size(); ++index) {
        // For "my\x2dapp" the backslash is at index 2, the digits "2d" give "-", and adding 3 plus
        // the loop's own step lands on "a": "my-app". The bound makes sure both digits exist; a
        // malformed escape is copied as it stands.
        if (part.at(index) == u'\\' && index + 3 < part.size() && part.at(index + 1) == u'x') {
            bool ok = false;
            const int code = part.mid(index + 2, 2).toInt(&ok, 16);
            if (ok) {
                text.append(QChar(code));
                index += 3;
                continue;
            }
        }
        text.append(part.at(index));
    }
    return text;
}

// A missing text and one of only white space both become empty, so callers need a single test.
QString nonEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

AccessibilityWorkspaceMonitor::AccessibilityWorkspaceMonitor(
    std::optional<QString> ownBundleIdentifier, std::unique_ptr<WorkspaceMonitor> windows, QObject* parent)
    : WorkspaceMonitor(std::move(ownBundleIdentifier), parent)
    , m_windows(std::move(windows))
{
    if (qGuiApp) {
        connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, this, &AccessibilityWorkspaceMonitor::ownStateChanged);
    }
    // An X11 application of XWayland that never joins the bus is heard of only there: the compositor
    // names XWayland's active window while one of its windows is in front.
    if (m_windows) {
        connect(m_windows.get(), &WorkspaceMonitor::applicationActivated, this,
            [this](const RunningApplication& application) { activated(application, ++m_nextSequence); });
        // Connected first and asked afterwards: an application already in front would send no
        // signal until the next change.
        if (const std::optional<RunningApplication> active = m_windows->frontmostApplication())
            activated(*active, ++m_nextSequence);
    }
    detach(listen(), this);
}

AccessibilityWorkspaceMonitor::~AccessibilityWorkspaceMonitor() = default;

std::optional<RunningApplication> AccessibilityWorkspaceMonitor::frontmostApplication()
{
    return m_frontmost;
}

bool AccessibilityWorkspaceMonitor::isOnActiveWorkspace(const QWindow& window)
{
    // Without a wrapped monitor nothing here knows of workspaces, so every window counts as being
    // on the active one.
    return m_windows ? m_windows->isOnActiveWorkspace(window) : true;
}

std::optional<QString> AccessibilityWorkspaceMonitor::applicationIdFromControlGroup(const QString& controlGroup)
{
    // The unit is the last part of the path of the unified hierarchy ("0::/user.slice/.../app-….scope").
    static const QRegularExpression scope(QStringLiteral("^app-(.+)-[^-]+\\.scope$"));
    static const QRegularExpression service(QStringLiteral("^app-(.+?)(@[^@]*)?\\.service$"));
    for (const QString& line : controlGroup.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("0::")))
            continue;
        const QString unit = line.section(u'/', -1);
        QRegularExpressionMatch match = scope.match(unit);
        if (!match.hasMatch())
            match = service.match(unit);
        if (!match.hasMatch())
            continue;
        // "LAUNCHER-ID" or "ID"; dashes inside the id are escaped, so a bare one parts the two.
        const QStringList parts = match.captured(1).split(u'-');
        // "app-gnome-my\x2dapp-4242.scope" captures "gnome-my\x2dapp", which splits into two parts
        // and yields "my-app". This is why unescaping has to wait until after the split. With more
        // than two parts it is unclear where the id begins, so the line is skipped.
        if (parts.isEmpty() || parts.size() > 2)
            continue;
        const QString id = unescapeUnitPart(parts.constLast());
        if (!id.isEmpty())
            return id;
    }
    return std::nullopt;
}

QCoro::Task<void> AccessibilityWorkspaceMonitor::listen()
{
    // `ownStateChanged` calls this again for as long as there is no bus, so a connection or an
    // attempt under way must end the call here. A failed attempt clears `m_connecting`, which lets
    // a later one try again.
    if (m_bus || m_connecting)
        co_return;
    m_connecting = true;
    const std::weak_ptr<bool> alive = m_alive;
    std::unique_ptr<AccessibilityBus> connected = co_await AccessibilityBus::connect(callTimeout);
    if (alive.expired())
        co_return;
    m_connecting = false;
    if (!connected) {
        Q_EMIT listeningChanged(false);
        co_return;
    }
    // Shared so that a coroutine waiting on a call keeps the bus alive even when the monitor is
    // destroyed meanwhile.
    const std::shared_ptr<AccessibilityBus> bus(std::move(connected));
    m_bus = bus;
    // The slots are attached before applications are asked to send, so that no event is lost
    // between the two steps.
    bus->subscribe(QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Activate"), this,
        SLOT(windowActivated(QDBusMessage)));
    bus->subscribe(QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"), this,
        SLOT(stateChanged(QDBusMessage)));
    // Every application that sends an event would otherwise be known until Lectoria ends.
    bus->subscribeToOwnerChanges(this, SLOT(ownerChanged(QString, QString, QString)));
    co_await bus->registerEvent(QStringLiteral("window:activate"));
    co_await bus->registerEvent(QStringLiteral("object:state-changed:focused"));
    if (alive.expired())
        co_return;
    Q_EMIT listeningChanged(true);
    // Events tell only of changes; a window that was active before the subscription has to be
    // searched for.
    co_await findActiveApplication();
}

QCoro::Task<void> AccessibilityWorkspaceMonitor::findActiveApplication()
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<AccessibilityBus> bus = m_bus;
    // Taken before the scan, which may be slow. If the scan holds 4 and an event arriving
    // meanwhile gets 5 and is applied first, the scan's finding is dropped as outdated.
    const quint64 sequence = ++m_nextSequence;
    const std::vector<AccessibleObject> applications = co_await bus->applications();
    for (const AccessibleObject& application : applications) {
        const auto windows = co_await bus->children(application);
        // An application whose children cannot be read counts as having no windows, and the scan
        // goes on to the next.
        for (const AccessibleObject& window : windows.value_or(std::vector<AccessibleObject> {})) {
            const auto states = co_await bus->states(window);
            if (alive.expired())
                co_return;
            if (states && states->has(AccessibleStates::active)) {
                co_await senderActivated(application.service, sequence);
                co_return;
            }
        }
    }
}

void AccessibilityWorkspaceMonitor::windowActivated(const QDBusMessage& message)
{
    detach(senderActivated(message.service(), ++m_nextSequence), this);
}

void AccessibilityWorkspaceMonitor::stateChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The arguments start with the state's name and 1 for gained or 0 for lost. Losing the focus
    // does not say who gets it, so only a gain counts.
    if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("focused") || arguments.at(1).toInt() != 1)
        return;
    detach(senderActivated(message.service(), ++m_nextSequence), this);
}

void AccessibilityWorkspaceMonitor::ownerChanged(const QString& name, const QString&, const QString& newOwner)
{
    // Only a unique connection name (it starts with a colon) that has lost its owner means a peer
    // has gone; a well-known name can pass from one connection to another.
    if (!newOwner.isEmpty() || !name.startsWith(u':'))
        return;
    m_applicationOfSender.remove(name);
    if (m_bus)
        m_bus->forgetPeer(name);
    // A lookup still waiting could store this peer again after the removal above, and no later
    // signal would remove it. The name is noted only while lookups are open, since the end of the
    // last one is what clears the set.
    if (m_openLookups > 0)
        m_leftDuringLookups.insert(name);
}

void AccessibilityWorkspaceMonitor::ownStateChanged()
{
    // Only becoming active is news. When Lectoria loses the front, the last application stays
    // until another source names its successor.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        activated(ownApplication(), ++m_nextSequence);
    // Accessibility may have been turned on meanwhile.
    if (!m_bus)
        detach(listen(), this);
}

// The sender is taken by value because the coroutine can outlive the message it came from.
QCoro::Task<void> AccessibilityWorkspaceMonitor::senderActivated(QString sender, quint64 sequence)
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<RunningApplication> application = co_await applicationOf(sender);
    if (alive.expired() || !application)
        co_return;
    activated(*application, sequence);
}

void AccessibilityWorkspaceMonitor::activated(const RunningApplication& application, quint64 sequence)
{
    if (sequence < m_appliedSequence)
        return;
    m_appliedSequence = sequence;
    // The number above advances even when the application is unchanged, so an older lookup still
    // cannot replace it. The signal is sent only when the process or the identifier differs; a
    // different name alone is ignored.
    if (m_frontmost && m_frontmost->processIdentifier == application.processIdentifier
        && m_frontmost->bundleIdentifier == application.bundleIdentifier)
        return;
    m_frontmost = application;
    Q_EMIT applicationActivated(application);
}

RunningApplication AccessibilityWorkspaceMonitor::ownApplication() const
{
    RunningApplication application;
    application.processIdentifier = QCoreApplication::applicationPid();
    application.localizedName = QGuiApplication::applicationDisplayName();
    application.bundleIdentifier = ownBundleIdentifier();
    return application;
}

// Identifies the application behind a bus name by trying clues in turn until one gives a desktop
// entry: the control group's unit, the launch environment, a session bus name the process owns,
// and last the program's name as a window class. Without an entry, the program's name serves as
// the identifier. Results are cached by sender, but neither a failed lookup nor Lectoria itself
// is.
QCoro::Task<std::optional<RunningApplication>> AccessibilityWorkspaceMonitor::applicationOf(QString sender)
{
    if (const auto known = m_applicationOfSender.constFind(sender); known != m_applicationOfSender.constEnd()) {
        const RunningApplication application = *known;
        co_return application;
    }
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<AccessibilityBus> bus = m_bus;
    if (!bus)
        co_return std::nullopt;
    // Counted while it runs, whichever way it ends (the monitor may be gone by then).
    ++m_openLookups;
    const auto lookupEnds = qScopeGuard([this, alive] {
        if (alive.expired())
            return;
        // Runs after the cache decision at the end of this method. With no lookup left, nobody can
        // store a departed peer any more, so the noted names can go.
        if (--m_openLookups == 0)
            m_leftDuringLookups.clear();
    });
    const std::optional<qint64> pid = co_await bus->processOf(sender);
    if (alive.expired() || !pid)
        co_return std::nullopt;
    // Gives the same identity as `ownStateChanged`, so `activated` sees both reports of Lectoria's
    // own activation as one application.
    if (*pid == QCoreApplication::applicationPid())
        co_return ownApplication();

    RunningApplication application;
    application.processIdentifier = *pid;
    std::optional<DesktopEntryIndex::Entry> entry;
    // An id the index does not know leaves `entry` empty, and the next clue gets its turn.
    if (const auto id = applicationIdFromControlGroup(QString::fromUtf8(procFile(*pid, "cgroup"))))
        entry = m_desktopEntries.entryForId(*id);
    if (!entry)
        entry = launchedEntryOf(*pid);
    if (!entry) {
        const std::optional<QString> owned = co_await busNameEntryOf(*pid);
        if (alive.expired())
            co_return std::nullopt;
        if (owned)
            entry = m_desktopEntries.entryForId(*owned);
    }
    AccessibleObject root;
    root.service = sender;
    root.path = rootPath;
    const QString accessibleName = nonEmpty(co_await bus->name(root));
    if (alive.expired())
        co_return std::nullopt;
    // The link gives the full file name of the executable. When it cannot be read, "comm" steps
    // in, which the kernel cuts to 15 characters.
    QString program = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(*pid))).fileName();
    if (program.isEmpty())
        program = QString::fromUtf8(procFile(*pid, "comm")).trimmed();
    if (!entry && !program.isEmpty())
        entry = m_desktopEntries.entryForWindowClass(program, accessibleName.isEmpty() ? program : accessibleName);

    if (entry) {
        application.bundleIdentifier = entry->id;
        if (!entry->name.isEmpty())
            application.localizedName = entry->name;
    }
    if (!application.bundleIdentifier && !program.isEmpty())
        application.bundleIdentifier = program;
    if (!application.localizedName)
        application.localizedName = !accessibleName.isEmpty() ? accessibleName : program;
    if (!m_leftDuringLookups.contains(sender))
        m_applicationOfSender.insert(sender, application);
    co_return application;
}

std::optional<DesktopEntryIndex::Entry> AccessibilityWorkspaceMonitor::launchedEntryOf(qint64 pid)
{
    QString file;
    bool ownLaunch = false;
    // The variables are separated by null bytes and can come in either order, so both are
    // collected before they are judged.
    for (const QByteArray& variable : procFile(pid, "environ").split('\0')) {
        if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
            file = QString::fromUtf8(variable.mid(qstrlen("GIO_LAUNCHED_DESKTOP_FILE=")));
        else if (variable.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
            ownLaunch = variable.mid(qstrlen("GIO_LAUNCHED_DESKTOP_FILE_PID=")).toLongLong() == pid;
    }
    // Inherited from the program that started this one, it names that program.
    if (!ownLaunch || !file.endsWith(QLatin1String(".desktop")))
        return std::nullopt;
    // "/usr/share/applications/kde/foo.desktop" becomes "kde/foo" and then the id "kde-foo", as
    // desktop entry ids write subfolders with dashes. A file outside such a folder goes by its
    // file name alone.
    const qsizetype folder = file.lastIndexOf(QLatin1String("/applications/"));
    QString id = folder >= 0 ? file.mid(folder + qstrlen("/applications/")) : QFileInfo(file).fileName();
    id.chop(qstrlen(".desktop"));
    return m_desktopEntries.entryForId(id.replace(u'/', u'-'));
}

// Finds an installed application's id among the well-known names on the session bus by asking the
// bus which process owns each candidate. The sender's own name is no help here, since it is valid
// only on the accessibility bus. The questions run one after the other, each with its own timeout,
// and end at the first match.
QCoro::Task<std::optional<QString>> AccessibilityWorkspaceMonitor::busNameEntryOf(qint64 pid)
{
    const std::weak_ptr<bool> alive = m_alive;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return std::nullopt;
    const QDBusMessage listNames = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage names = co_await session.asyncCall(listNames, int(callTimeout.count()));
    if (alive.expired() || names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        co_return std::nullopt;
    for (const QString& name : names.arguments().constFirst().toStringList()) {
        // Only names that are an installed application's id are asked about.
        if (name.startsWith(u':') || !m_desktopEntries.entryForId(name))
            continue;
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("GetConnectionUnixProcessID"));
        ask << name;
        const QDBusMessage owner = co_await session.asyncCall(ask, int(callTimeout.count()));
        if (alive.expired())
            co_return std::nullopt;
        // A name given up since the listing brings an error reply; it is passed over and the
        // search goes on.
        if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()
            && owner.arguments().constFirst().toLongLong() == pid)
            co_return name;
    }
    co_return std::nullopt;
}

} // namespace lectoria
