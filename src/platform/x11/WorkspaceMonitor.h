#pragma once

#include "platform/x11/RunningApplication.h"

#include <QObject>
#include <QString>

#include <optional>

class QWindow;

namespace lectoria {

// The desktop's view of the applications: which one is in front, when another one becomes active,
// and whether a window is on the workspace the user looks at. One per process, GUI thread only;
// the active-application tracker and the selection capture share it.
class WorkspaceMonitor : public QObject {
    Q_OBJECT
public:
    // `ownBundleIdentifier` is the identifier this application's own windows are reported with.
    explicit WorkspaceMonitor(std::optional<QString> ownBundleIdentifier, QObject* parent = nullptr);

    const std::optional<QString>& ownBundleIdentifier() const { return m_ownBundleIdentifier; }

    // The application of the active window; nothing when no window is active or the desktop does not say.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // True unless the desktop says the window is on another workspace than the current one.
    virtual bool isOnActiveWorkspace(const QWindow& window) = 0;

    // The application when it is another one than this: their identifiers differ. Two absent
    // identifiers count as equal; an application without one is external when this one has one.
    std::optional<RunningApplication> externalApplication(const std::optional<RunningApplication>& application) const;
    std::optional<RunningApplication> frontmostExternalApplication()
    {
        return externalApplication(frontmostApplication());
    }

Q_SIGNALS:
    // Another application than the one active before has become active (this one included).
    void applicationActivated(const lectoria::RunningApplication& application);

private:
    std::optional<QString> m_ownBundleIdentifier;
};

} // namespace lectoria
