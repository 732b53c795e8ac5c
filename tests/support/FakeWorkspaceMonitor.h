#pragma once

#include "platform/x11/WorkspaceMonitor.h"

#include <QSet>

namespace lectoria::test {

// A workspace the test drives: it says which application is in front, activates applications on
// request and keeps chosen windows on another workspace. Link the library that provides
// WorkspaceMonitor (the application layer does).
class FakeWorkspaceMonitor final : public WorkspaceMonitor {
public:
    static inline const QString ownIdentifier = QStringLiteral("app.lectoria.Lectoria");

    explicit FakeWorkspaceMonitor(std::optional<QString> ownBundleIdentifier = ownIdentifier)
        : WorkspaceMonitor(std::move(ownBundleIdentifier))
    {
    }

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }
    bool isOnActiveWorkspace(const QWindow& window) override { return !onOtherWorkspace.contains(&window); }

    // Makes the application the frontmost one and announces it.
    void activate(const RunningApplication& application)
    {
        frontmost = application;
        Q_EMIT applicationActivated(application);
    }

    static RunningApplication application(qint64 pid, const QString& id) { return RunningApplication { pid, id, id }; }
    RunningApplication self() const
    {
        return RunningApplication { 4242, QStringLiteral("Lectoria"), ownBundleIdentifier() };
    }

    std::optional<RunningApplication> frontmost;
    QSet<const QWindow*> onOtherWorkspace;
};

} // namespace lectoria::test
