#pragma once

#include "platform/x11/RunningApplication.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace lectoria {

class WorkspaceMonitor;

// Remembers the application other than this one that became active last: the application whose
// selection a capture reads. Only ever moves from one external application to another; an
// application that has quit stays until another one is activated. GUI thread only.
class ActiveApplicationTracker : public QObject {
    Q_OBJECT
public:
    // Starts from the workspace's frontmost application when it is external, and follows the
    // workspace's activations.
    explicit ActiveApplicationTracker(WorkspaceMonitor& workspace, QObject* parent = nullptr);

    const std::optional<RunningApplication>& lastExternalApplication() const { return m_lastExternalApplication; }

    // The application when it is not this one (decided by identifier), nothing otherwise.
    std::optional<RunningApplication> isExternal(const std::optional<RunningApplication>& application) const;

Q_SIGNALS:
    // On every assignment.
    void lastExternalApplicationChanged();

private:
    void applicationDidActivate(const RunningApplication& application);

    QPointer<WorkspaceMonitor> m_workspace;
    std::optional<RunningApplication> m_lastExternalApplication;
};

} // namespace lectoria
