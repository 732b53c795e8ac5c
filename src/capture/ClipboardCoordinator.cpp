#include "capture/ClipboardCoordinator.h"

#include "base/AppError.h"
#include "base/async/Clock.h"
#include "base/async/Coroutines.h"
#include "base/async/Sleeper.h"
#include "platform/x11/X11Connection.h"

namespace lectoria {

namespace {

std::chrono::nanoseconds now()
{
    return BootClock::shared().now();
}

// How long quitting waits for the desktop's clipboard manager to copy the clipboard we serve.
constexpr auto clipboardManagerTimeout = std::chrono::seconds(3);

// Clears a flag when the coroutine that set it ends, however it ends.
struct FlagReset {
    bool& flag;
    ~FlagReset() { flag = false; }
};

} // namespace

ClipboardCoordinator::ClipboardCoordinator(X11Connection& connection, std::function<void(WatchEnd)> onWatchEnd)
    : m_connection(connection)
    , m_clipboard(connection.atom("CLIPBOARD"))
    , m_monitor(connection, m_clipboard)
    , m_owner(connection, m_clipboard)
    , m_reader(connection, m_timing.targetTimeout)
    , m_onWatchEnd(std::move(onWatchEnd))
{
}

ClipboardCoordinator::~ClipboardCoordinator()
{
    m_alive.reset();
    m_stop.cancel();
    // The user's clipboard we restored is served by us: without a manager's copy it would end
    // with the application.
    if (m_owner.isOwner())
        m_owner.handOverToClipboardManager(clipboardManagerTimeout);
}

bool ClipboardCoordinator::ownerIsUs() const
{
    return m_monitor.owner() == m_connection.window();
}

std::optional<qint64> ClipboardCoordinator::ownerProcess()
{
    const auto pid = m_connection.processOfWindow(m_monitor.owner());
    if (!pid)
        return std::nullopt;
    return qint64(*pid);
}

std::optional<SelectionContents> ClipboardCoordinator::savedContents()
{
    // Our own restore is served from memory; asking ourselves over the wire would wait on ourselves.
    if (ownerIsUs() && m_owner.isOwner())
        return m_owner.contents();
    return m_reader.readContents(m_clipboard);
}

std::uint64_t ClipboardCoordinator::restore(const SelectionContents& contents)
{
    m_owner.own(contents);
    m_monitor.refresh();
    return m_monitor.changeCount();
}

QCoro::Task<std::optional<QString>> ClipboardCoordinator::copySelection(qint64 target, CopyAction action)
{
    if (!isAvailable())
        co_return std::nullopt;
    const std::weak_ptr<bool> alive = m_alive;
    m_copying = true;
    FlagReset copying { m_copying };

    // Up to date with the server first: a new owner or a late copy of an earlier capture may have
    // come since this thread last looked.
    m_monitor.refresh();
    checkWatch();
    SelectionContents original;
    std::set<qint64> earlier;
    if (m_watch) {
        original = m_watch->original;
        earlier = m_watch->targets;
    } else {
        std::optional<SelectionContents> saved = savedContents();
        if (!saved)
            co_return std::nullopt;
        original = std::move(*saved);
    }
    m_monitor.refresh();
    std::uint64_t baseline = m_monitor.changeCount();

    const ActionOutcome outcome = co_await action();
    if (alive.expired() || outcome == ActionOutcome::notPerformed)
        co_return std::nullopt;

    if (outcome == ActionOutcome::performed) {
        const auto deadline = now() + m_timing.copyDeadline;
        while (now() < deadline) {
            m_monitor.refresh();
            if (m_monitor.changeCount() != baseline && m_monitor.owner() != x11::noResource) {
                if (ownerIsUs())
                    baseline = m_monitor.changeCount(); // our own restore is never the copy
                else if (isLateCopyOfAnother(target, earlier))
                    baseline = restore(original);
                else
                    co_return takeCopy(target, original, earlier);
            }
            co_await BootClockSleeper::shared().sleep(m_timing.copyInterval, m_stop);
            if (alive.expired())
                co_return std::nullopt;
        }
    }

    // No copy in time (or the action's fate is unknown): a copy may still land.
    m_monitor.refresh();
    if (m_monitor.changeCount() != baseline && m_monitor.owner() == x11::noResource)
        baseline = restore(original);
    earlier.insert(target);
    startWatch({ std::move(original), baseline, std::move(earlier), now() + m_timing.watchDeadline });
    co_return std::nullopt;
}

bool ClipboardCoordinator::isLateCopyOfAnother(qint64 target, const std::set<qint64>& earlier)
{
    const std::optional<qint64> owner = ownerProcess();
    return owner && *owner != target && earlier.contains(*owner);
}

std::optional<QString> ClipboardCoordinator::takeCopy(
    qint64 target, const SelectionContents& original, const std::set<qint64>& earlier)
{
    const std::uint64_t seen = m_monitor.changeCount();
    std::optional<QString> text = m_reader.readText(m_clipboard);
    m_monitor.refresh();
    bool restored = false;
    if (m_monitor.changeCount() == seen) {
        restore(original);
        restored = true;
    } else if (m_monitor.owner() != x11::noResource && !ownerIsUs()) {
        // Changed again since: undone only when that copy is ours to undo too.
        const std::optional<qint64> again = ownerProcess();
        if (again && (*again == target || earlier.contains(*again))) {
            restore(original);
            restored = true;
        }
    }
    // A watch for an earlier capture goes on from here, unless the user's newer copy ended it.
    if (m_watch) {
        if (restored)
            m_watch->baseline = m_monitor.changeCount();
        else
            endWatch(WatchEnd::keptOtherCopy);
    }
    return text;
}

void ClipboardCoordinator::checkWatch()
{
    if (!m_watch)
        return;
    m_monitor.refresh();
    if (m_monitor.changeCount() != m_watch->baseline && m_monitor.owner() != x11::noResource) {
        if (ownerIsUs()) {
            m_watch->baseline = m_monitor.changeCount();
        } else {
            const std::optional<qint64> owner = ownerProcess();
            if (owner && m_watch->targets.contains(*owner)) {
                restore(m_watch->original);
                endWatch(WatchEnd::restored);
            } else {
                endWatch(WatchEnd::keptOtherCopy);
            }
            return;
        }
    }
    if (now() >= m_watch->deadline)
        endWatch(WatchEnd::expired);
}

void ClipboardCoordinator::endWatch(WatchEnd end)
{
    m_watch.reset();
    if (m_onWatchEnd)
        m_onWatchEnd(end);
}

void ClipboardCoordinator::startWatch(Watch watch)
{
    m_watch = std::move(watch);
    if (!m_watchRunning)
        detach(runWatch(), "ClipboardCoordinator");
}

QCoro::Task<void> ClipboardCoordinator::runWatch()
{
    const std::weak_ptr<bool> alive = m_alive;
    const CancellationToken stop = m_stop;
    m_watchRunning = true;
    for (;;) {
        try {
            co_await BootClockSleeper::shared().sleep(m_timing.watchInterval, stop);
        } catch (const CancellationError&) {
            co_return;
        }
        if (alive.expired())
            co_return;
        if (!m_copying)
            checkWatch();
        if (!m_watch)
            break;
    }
    m_watchRunning = false;
}

} // namespace lectoria
