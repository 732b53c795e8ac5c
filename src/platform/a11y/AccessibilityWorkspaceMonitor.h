#pragma once

#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/x11/WorkspaceMonitor.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <memory>

class QDBusMessage;

namespace lectoria {

class AccessibilityBus;

// The workspace on a Wayland desktop, where the compositor tells no client which window is active:
// the applications tell the accessibility bus instead, with an event when one of their windows is
// activated or one of their elements takes the keyboard focus. The application is the process
// behind the event's sender, named by its desktop entry: the one its systemd unit names (as GNOME
// and KDE Plasma start applications), the one that launched it (GIO_LAUNCHED_DESKTOP_FILE of that very
// process), an entry whose id it owns as a name on the session bus (as GTK and KDE applications do),
// or one that matches its program's name; else by its accessible name and program. This
// application's own activations come from its own windows. `windows`, when given, is the X11 monitor
// of XWayland: an X11 application off the bus is in front while the compositor names its window
// XWayland's active one, and it tells whether a window is on the workspace the user looks at. GUI
// thread only.
class AccessibilityWorkspaceMonitor final : public WorkspaceMonitor {
    Q_OBJECT
public:
    explicit AccessibilityWorkspaceMonitor(std::optional<QString> ownBundleIdentifier,
        std::unique_ptr<WorkspaceMonitor> windows = nullptr, QObject* parent = nullptr);
    ~AccessibilityWorkspaceMonitor() override;

    std::optional<RunningApplication> frontmostApplication() override;
    bool isOnActiveWorkspace(const QWindow& window) override;

    // Whether it follows the accessibility bus now.
    bool isListening() const { return m_bus != nullptr; }
    // Whether it knows the application behind a name on the bus now: only while it is on the bus.
    bool knowsApplication(const QString& busName) const { return m_applicationOfSender.contains(busName); }

    // The desktop-entry id in a process's control-group text (/proc/PID/cgroup) when its unit is an
    // application's: "app[-LAUNCHER]-ID[@RANDOM].service" or "app[-LAUNCHER]-ID-RANDOM.scope", ID
    // escaped as systemd escapes it.
    static std::optional<QString> applicationIdFromControlGroup(const QString& controlGroup);

Q_SIGNALS:
    // Listening to the accessibility bus began (or failed: `listening` false).
    void listeningChanged(bool listening);

private Q_SLOTS:
    void windowActivated(const QDBusMessage& message);
    void stateChanged(const QDBusMessage& message);
    void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QCoro::Task<void> listen();
    QCoro::Task<void> findActiveApplication();
    QCoro::Task<void> senderActivated(QString sender, quint64 sequence);
    QCoro::Task<std::optional<RunningApplication>> applicationOf(QString sender);
    QCoro::Task<std::optional<QString>> busNameEntryOf(qint64 pid);
    std::optional<DesktopEntryIndex::Entry> launchedEntryOf(qint64 pid);
    RunningApplication ownApplication() const;
    void activated(const RunningApplication& application, quint64 sequence);
    void ownStateChanged();

    std::unique_ptr<WorkspaceMonitor> m_windows;
    std::shared_ptr<AccessibilityBus> m_bus;
    bool m_connecting = false;
    DesktopEntryIndex m_desktopEntries;
    // Every application that sent an event, by its name on the bus, until it leaves the bus.
    QHash<QString, RunningApplication> m_applicationOfSender;
    // Those that left while they were looked up, until no lookup is open: they are not kept.
    int m_openLookups = 0;
    QSet<QString> m_leftDuringLookups;
    std::optional<RunningApplication> m_frontmost;
    // Activations are numbered as they arrive; one whose application is found after a later one's
    // is stale.
    quint64 m_nextSequence = 0;
    quint64 m_appliedSequence = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lectoria
