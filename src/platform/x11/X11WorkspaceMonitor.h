#pragma once

#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/x11/WorkspaceMonitor.h"
#include "platform/x11/X11Types.h"

#include <QAbstractNativeEventFilter>

#include <memory>

namespace lectoria {

class X11Connection;

// The workspace on X11: the active window is the root window's _NET_ACTIVE_WINDOW, whose changes
// arrive through the GUI's own X connection; its application is the window's process (XRes, else
// _NET_WM_PID), named by the desktop entry the window names or its WM_CLASS matches, else by its
// WM_CLASS. Windows of this process are reported as this application. When the GUI does not run on
// X11 it reports nothing and never signals.
class X11WorkspaceMonitor final : public WorkspaceMonitor, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11WorkspaceMonitor(std::optional<QString> ownBundleIdentifier, QObject* parent = nullptr);
    ~X11WorkspaceMonitor() override;

    bool isAvailable() const { return m_connection != nullptr; }

    std::optional<RunningApplication> frontmostApplication() override;
    bool isOnActiveWorkspace(const QWindow& window) override;

    std::optional<RunningApplication> applicationOfWindow(x11::Window window);

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void activeWindowChanged();
    std::optional<unsigned long> cardinalProperty(x11::Window window, const char* name);

    std::unique_ptr<X11Connection> m_connection;
    DesktopEntryIndex m_desktopEntries;
    x11::Atom m_activeWindowAtom = x11::noResource;
    std::optional<RunningApplication> m_lastActive;
    bool m_changePending = false;
};

} // namespace lectoria
