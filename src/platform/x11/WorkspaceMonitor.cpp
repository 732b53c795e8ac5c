/*
 * Tells this application apart from others by comparing an application's optional identifier with
 * the one given at construction; an absent application yields nothing.
 */
#include "platform/x11/WorkspaceMonitor.h"

namespace lectoria {

WorkspaceMonitor::WorkspaceMonitor(std::optional<QString> ownBundleIdentifier, QObject* parent)
    : QObject(parent)
    , m_ownBundleIdentifier(std::move(ownBundleIdentifier))
{
}

std::optional<RunningApplication> WorkspaceMonitor::externalApplication(
    const std::optional<RunningApplication>& application) const
{
    if (!application || application->bundleIdentifier == m_ownBundleIdentifier)
        return std::nullopt;
    return application;
}

} // namespace lectoria
