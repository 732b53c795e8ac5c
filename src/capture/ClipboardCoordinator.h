#pragma once

#include "base/async/CancellationToken.h"
#include "platform/x11/SelectionContents.h"
#include "platform/x11/X11SelectionMonitor.h"
#include "platform/x11/X11SelectionOwner.h"
#include "platform/x11/X11SelectionReader.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace lectoria {

class X11Connection;

// Copies another application's selection through the clipboard and gives the user's clipboard
// back: it saves every target of the clipboard, performs a copy action, waits for the copy, reads
// it as text and restores the saved contents; a copy that lands after it gave up is undone by a
// watcher. There is one per process, on the capture thread, and copies go through it one at a time,
// so that:
// - while a copy of ours may still land, the next copy reuses the user's saved contents instead of
//   saving what may already be our copy;
// - our own restores never count as the copy, and a late copy of an earlier target that lands
//   during a later copy is undone, not read;
// - the watcher undoes only copies made by the processes we asked to copy; a newer copy by the user
//   or another application ends it and stays;
// - a clipboard we still serve when we end is handed to the desktop's clipboard manager.
class ClipboardCoordinator {
public:
    enum class ActionOutcome {
        performed,
        // It may have reached the application although it failed or timed out.
        uncertain,
        notPerformed,
    };
    enum class WatchEnd { restored, keptOtherCopy, expired };
    using CopyAction = std::function<QCoro::Task<ActionOutcome>()>;

    struct Timing {
        std::chrono::nanoseconds copyDeadline = std::chrono::seconds(1);
        std::chrono::nanoseconds copyInterval = std::chrono::milliseconds(5);
        std::chrono::nanoseconds watchDeadline = std::chrono::seconds(10);
        std::chrono::nanoseconds watchInterval = std::chrono::milliseconds(50);
        // For each clipboard target, and each piece of a large one.
        std::chrono::nanoseconds targetTimeout = std::chrono::seconds(1);
    };

    ClipboardCoordinator(X11Connection& connection, std::function<void(WatchEnd)> onWatchEnd);
    ~ClipboardCoordinator();
    ClipboardCoordinator(const ClipboardCoordinator&) = delete;
    ClipboardCoordinator& operator=(const ClipboardCoordinator&) = delete;

    // Without owner-change notifications (XFixes) no copy can be noticed, so none is tried.
    bool isAvailable() const { return m_monitor.isAvailable(); }
    // Runs `action` for the process `target` and returns the text it copied. Nothing when the
    // clipboard could not be saved (the action is not run then), the action was not performed, or
    // no copy came within the deadline; the copy may hold no text, too.
    QCoro::Task<std::optional<QString>> copySelection(qint64 target, CopyAction action);
    bool isWatching() const { return m_watch.has_value(); }

private:
    struct Watch {
        SelectionContents original;
        std::uint64_t baseline = 0;
        // Processes whose late copies are ours to undo.
        std::set<qint64> targets;
        std::chrono::nanoseconds deadline {};
    };

    std::optional<SelectionContents> savedContents();
    bool ownerIsUs() const;
    std::optional<qint64> ownerProcess();
    // Whether the new owner is an earlier target (not this one) whose late copy landed now.
    bool isLateCopyOfAnother(qint64 target, const std::set<qint64>& earlier);
    // Reads the copy that came, and puts the saved contents back.
    std::optional<QString> takeCopy(qint64 target, const SelectionContents& original, const std::set<qint64>& earlier);
    // Puts the saved contents back and answers the change count afterwards.
    std::uint64_t restore(const SelectionContents& contents);
    // One look at a running watch; ends it when its copy came, another copy came, or time ran out.
    void checkWatch();
    void endWatch(WatchEnd end);
    void startWatch(Watch watch);
    QCoro::Task<void> runWatch();

    X11Connection& m_connection;
    Timing m_timing;
    x11::Atom m_clipboard;
    X11SelectionMonitor m_monitor;
    X11SelectionOwner m_owner;
    X11SelectionReader m_reader;
    std::function<void(WatchEnd)> m_onWatchEnd;
    std::optional<Watch> m_watch;
    bool m_copying = false;
    bool m_watchRunning = false;
    CancellationToken m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lectoria
