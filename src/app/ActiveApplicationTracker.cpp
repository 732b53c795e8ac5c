/*
 * Starts from the workspace's frontmost external application and lets each activation that passes
 * the external test replace it, so the application's own activations leave the remembered one
 * untouched.
 */
#include "app/ActiveApplicationTracker.h"

#include "platform/x11/WorkspaceMonitor.h"

namespace lectoria {

ActiveApplicationTracker::ActiveApplicationTracker(WorkspaceMonitor& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(&workspace)
    , m_lastExternalApplication(workspace.frontmostExternalApplication())
{
    connect(
        &workspace, &WorkspaceMonitor::applicationActivated, this, &ActiveApplicationTracker::applicationDidActivate);
}

std::optional<RunningApplication> ActiveApplicationTracker::isExternal(
    const std::optional<RunningApplication>& application) const
{
    // The monitor is held weakly: once it is destroyed no application counts as external, and the
    // remembered one stays.
    if (!m_workspace)
        return std::nullopt;
    return m_workspace->externalApplication(application);
}

void ActiveApplicationTracker::applicationDidActivate(const RunningApplication& application)
{
    auto external = isExternal(application);
    if (!external)
        return;
    m_lastExternalApplication = std::move(external);
    Q_EMIT lastExternalApplicationChanged();
}

} // namespace lectoria
