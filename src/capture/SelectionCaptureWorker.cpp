#include "capture/SelectionCaptureWorker.h"

#include "base/Unicode.h"
#include "base/async/Clock.h"
#include "base/async/Coroutines.h"
#include "base/async/Sleeper.h"
#include "capture/AccessibleTarget.h"
#include "capture/PseudoTerminalHolders.h"
#include "platform/WaylandSession.h"
#include "platform/a11y/AccessibilityBus.h"
#include "platform/a11y/AccessibleRole.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QAbstractEventDispatcher>
#include <QDBusMessage>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>

namespace lectoria {

namespace {

void deliver(const SelectionCaptureWorker::Result& result, const std::optional<QString>& text)
{
    result->addResult(text);
    result->finish();
}

} // namespace

SelectionCaptureWorker::SelectionCaptureWorker() = default;

SelectionCaptureWorker::~SelectionCaptureWorker()
{
    if (m_current)
        deliver(m_current, std::nullopt);
    for (const Pending& pending : m_queue)
        deliver(pending.result, std::nullopt);
}

void SelectionCaptureWorker::enqueue(qint64 pid, Result result)
{
    m_queue.push_back({ pid, std::move(result) });
    if (!m_draining)
        detach(drain(), this);
}

QCoro::Task<void> SelectionCaptureWorker::drain()
{
    m_draining = true;
    while (!m_queue.empty()) {
        const qint64 pid = m_queue.front().pid;
        m_current = std::move(m_queue.front().result);
        m_queue.pop_front();
        std::optional<QString> text;
        try {
            text = co_await capture(pid);
        } catch (...) {
            text.reset();
        }
        if (const Result done = std::exchange(m_current, nullptr))
            deliver(done, text);
    }
    m_draining = false;
}

void SelectionCaptureWorker::openDisplay()
{
    if (m_displayTried)
        return;
    m_displayTried = true;
    m_x11 = X11Connection::open();
    if (!m_x11)
        return;
    // Events reach the connection as they arrive. Those read off the socket along with a reply
    // wait in the library's queues, where no socket notice announces them: they are handed on
    // before the thread sleeps, so that requests for the clipboard we serve are always answered.
    m_x11Notifier = std::make_unique<QSocketNotifier>(m_x11->fileDescriptor(), QSocketNotifier::Read);
    connect(m_x11Notifier.get(), &QSocketNotifier::activated, this, [this] { m_x11->dispatchPending(); });
    connect(QThread::currentThread()->eventDispatcher(), &QAbstractEventDispatcher::aboutToBlock, this,
        [this] { m_x11->dispatchPending(); });
    m_keyboard = std::make_unique<X11Keyboard>(*m_x11);
    m_primaryReader = std::make_unique<X11SelectionReader>(*m_x11, ClipboardCoordinator::Timing {}.targetTimeout);
    m_clipboard = std::make_unique<ClipboardCoordinator>(*m_x11, [this](ClipboardCoordinator::WatchEnd end) {
        switch (end) {
        case ClipboardCoordinator::WatchEnd::restored:
            Q_EMIT lateCopyWatchEnded(SelectionReader::LateCopyWatchEnd::restored);
            break;
        case ClipboardCoordinator::WatchEnd::keptOtherCopy:
            Q_EMIT lateCopyWatchEnded(SelectionReader::LateCopyWatchEnd::keptOtherCopy);
            break;
        case ClipboardCoordinator::WatchEnd::expired:
            Q_EMIT lateCopyWatchEnded(SelectionReader::LateCopyWatchEnd::expired);
            break;
        }
    });
}

void SelectionCaptureWorker::followFocus()
{
    m_followsFocus = true;
    detach(openAccessibilityBus(), this);
}

QCoro::Task<void> SelectionCaptureWorker::openAccessibilityBus()
{
    // One connection at a time: a capture may start while following the focus connects.
    const auto limit = BootClock::shared().now() + 2 * m_timing.accessibilityCallTimeout;
    while (m_connectingBus && BootClock::shared().now() < limit)
        co_await BootClockSleeper::shared().sleep(std::chrono::milliseconds(10));
    if (m_bus && m_bus->isConnected())
        co_return;
    m_bus.reset();
    m_connectingBus = true;
    const auto connected = qScopeGuard([this] { m_connectingBus = false; });
    m_lastFocused.clear();
    m_bus = co_await AccessibilityBus::connect(m_timing.accessibilityCallTimeout);
    if (!m_bus || !m_followsFocus)
        co_return;
    m_bus->subscribe(QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"), this,
        SLOT(focusChanged(QDBusMessage)));
    m_bus->subscribeToOwnerChanges(this, SLOT(ownerChanged(QString, QString, QString)));
    // Toolkits send only the events someone asked for.
    co_await m_bus->registerEvent(QStringLiteral("object:state-changed:focused"));
}

void SelectionCaptureWorker::focusChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String("focused") || arguments.at(1).toInt() != 1)
        return;
    m_lastFocused.insert(message.service(), AccessibleObject { message.service(), message.path() });
}

void SelectionCaptureWorker::ownerChanged(const QString& name, const QString&, const QString& newOwner)
{
    if (newOwner.isEmpty())
        m_lastFocused.remove(name);
}

std::optional<QString> SelectionCaptureWorker::primarySelectionOf(qint64 pid)
{
    if (!m_x11)
        return std::nullopt;
    const x11::Atom primary = m_x11->atom("PRIMARY");
    const auto owner = m_x11->processOfWindow(m_x11->selectionOwner(primary));
    if (!owner || qint64(*owner) != pid)
        return std::nullopt;
    std::optional<QString> text = m_primaryReader->readText(primary);
    if (!text || unicode::isWhiteSpaceOnly(*text))
        return std::nullopt;
    return text;
}

QCoro::Task<std::optional<QString>> SelectionCaptureWorker::capture(qint64 pid)
{
    openDisplay();
    co_await openAccessibilityBus();

    // 1. The focused element's selection.
    std::optional<AccessibleTarget> target;
    std::optional<AccessibleTarget::FocusedElement> focused;
    // A focused element with text was seen: its selection, even an empty one, is the answer the
    // application gives, which the PRIMARY selection (kept by many toolkits after the selection is
    // gone) may not overrule.
    bool focusedTextSeen = false;
    if (m_bus) {
        m_bus->forgetUnanswered();
        AccessibleTarget found = co_await AccessibleTarget::find(*m_bus, pid);
        target.emplace(std::move(found));
        if (!target->isEmpty()) {
            focused = co_await target->focusedElement();
            // An application that is not in front reports no focus (Lectoria's window may be): the
            // element the user left there still holds the selection.
            if (!focused)
                focused = co_await target->lastFocused(m_lastFocused);
            if (focused) {
                std::optional<QString> selected = co_await m_bus->selectedText(focused->object);
                focusedTextSeen = selected.has_value();
                if (selected && !unicode::isWhiteSpaceOnly(*selected))
                    co_return selected;
            }
        }
    }
    const bool described = target && !target->isEmpty();

    // 2. The Copy menu item; a disabled one means nothing is selected.
    CopyMenuItemLookup lookup;
    if (described)
        lookup = co_await target->findCopyMenuItem();
    if (lookup.result == CopyMenuItemLookup::Result::disabled)
        co_return std::nullopt;

    // Where accessibility saw no focused text, the PRIMARY selection the application owns, which
    // leaves the clipboard alone; this is how terminals outside accessibility are read. Toolkits keep
    // offering a selection the user has since cleared: where the application shows its text on the
    // bus, PRIMARY counts only while it is what the application shows selected.
    if (!focusedTextSeen) {
        if (std::optional<QString> primary = primarySelectionOf(pid)) {
            if (!described)
                co_return primary;
            const std::optional<QStringList> shown = co_await target->shownSelections();
            if (!shown)
                co_return primary;
            for (const QString& selection : *shown) {
                if (selection.simplified() == primary->simplified())
                    co_return primary;
            }
            if (!shown->isEmpty())
                co_return shown->constFirst();
            co_return std::nullopt;
        }
    }
    if (!m_clipboard)
        co_return std::nullopt;
    if (lookup.result == CopyMenuItemLookup::Result::found) {
        ClipboardCoordinator::CopyAction press
            = [this, item = lookup.item, index = lookup.actionIndex] { return pressMenuItem(item, index); };
        std::optional<QString> copied = co_await m_clipboard->copySelection(pid, std::move(press));
        co_return copied;
    }

    // 3. Ctrl+C typed into it, only where it surely copies: in a terminal it interrupts the job
    // running there. A Wayland session takes no synthetic key press for its own clients at all.
    // Accessibility must describe the application (a terminal outside it shows no role), no terminal
    // may show, and the process must run no terminal.
    if (WaylandSession::isActive())
        co_return std::nullopt;
    if (!described || lookup.hasShiftControlCItem
        || (focused && focused->role && *focused->role == quint32(AccessibleRole::terminal)))
        co_return std::nullopt;
    if (PseudoTerminalHolders::holdsMaster(pid).value_or(true))
        co_return std::nullopt;
    ClipboardCoordinator::CopyAction press = [this, pid] { return pressControlC(pid); };
    std::optional<QString> copied = co_await m_clipboard->copySelection(pid, std::move(press));
    co_return copied;
}

QCoro::Task<ClipboardCoordinator::ActionOutcome> SelectionCaptureWorker::pressMenuItem(
    AccessibleObject item, int actionIndex)
{
    using Outcome = ClipboardCoordinator::ActionOutcome;
    if (!m_bus)
        co_return Outcome::notPerformed;
    const AccessibilityBus::ActionOutcome outcome = co_await m_bus->doAction(item, actionIndex);
    switch (outcome) {
    case AccessibilityBus::ActionOutcome::performed:
        co_return Outcome::performed;
    case AccessibilityBus::ActionOutcome::uncertain:
        co_return Outcome::uncertain;
    case AccessibilityBus::ActionOutcome::notPerformed:
        break;
    }
    co_return Outcome::notPerformed;
}

QCoro::Task<ClipboardCoordinator::ActionOutcome> SelectionCaptureWorker::pressControlC(qint64 pid)
{
    using Outcome = ClipboardCoordinator::ActionOutcome;
    // The shortcut that started the capture may still be held: Ctrl+C would arrive as, say,
    // Super+Ctrl+C.
    const auto limit = BootClock::shared().now() + m_timing.modifierReleaseLimit;
    bool announced = false;
    while (m_keyboard->isModifierDown()) {
        if (!announced) {
            announced = true;
            Q_EMIT waitingForModifierRelease();
        }
        if (BootClock::shared().now() >= limit)
            co_return Outcome::notPerformed;
        co_await BootClockSleeper::shared().sleep(m_timing.modifierPollInterval);
    }
    // Keys go to the focused window: only when it belongs to the target.
    const auto focusOwner = m_x11->processOfWindow(m_keyboard->focusWindow());
    if (!focusOwner || qint64(*focusOwner) != pid)
        co_return Outcome::notPerformed;
    co_return m_keyboard->postControlC() ? Outcome::performed : Outcome::notPerformed;
}

} // namespace lectoria
