/*
 * Searches one process's accessible objects over the accessibility bus. find() collects the roots,
 * windows() orders the showing windows below them, and the focus, selection and Copy item searches
 * go down from there. Every bus call is awaited, so the application may change between two
 * answers, and a branch whose children cannot be read is passed over. The coroutines use the
 * target's own members: it must outlive its running searches, and the bus must outlive both.
 */
#include "capture/AccessibleTarget.h"

#include "capture/MenuKeyBinding.h"
#include "platform/a11y/AccessibilityBus.h"
#include "platform/a11y/AccessibleRole.h"

#include <algorithm>
#include <deque>

namespace lectoria {

namespace {

// How far below a window the menu bar may sit (toolkits wrap it in a panel or two).
constexpr int menuBarDepth = 3;

} // namespace

AccessibleTarget::AccessibleTarget(AccessibilityBus& bus, std::vector<AccessibleObject> roots)
    : m_bus(&bus)
    , m_roots(std::move(roots))
{
}

// Asks the bus for the process behind each application. One that gives no process id is left out,
// and a process with two connections yields two roots.
QCoro::Task<AccessibleTarget> AccessibleTarget::find(AccessibilityBus& bus, qint64 pid)
{
    std::vector<AccessibleObject> roots;
    const std::vector<AccessibleObject> applications = co_await bus.applications();
    for (const AccessibleObject& application : applications) {
        const std::optional<qint64> owner = co_await bus.processOf(application.service);
        if (owner && *owner == pid)
            roots.push_back(application);
    }
    co_return AccessibleTarget(bus, std::move(roots));
}

// Order within each group is kept: showing windows A, B and C with only B active come back as B,
// A, C. A window whose states cannot be read counts as hidden.
QCoro::Task<std::vector<AccessibleObject>> AccessibleTarget::windows()
{
    std::vector<AccessibleObject> active;
    std::vector<AccessibleObject> others;
    for (const AccessibleObject& root : m_roots) {
        const auto children = co_await m_bus->children(root);
        if (!children)
            continue;
        for (const AccessibleObject& window : *children) {
            const auto states = co_await m_bus->states(window);
            if (!states || !states->has(AccessibleStates::showing))
                continue;
            (states->has(AccessibleStates::active) ? active : others).push_back(window);
        }
    }
    active.insert(active.end(), others.begin(), others.end());
    co_return active;
}

// The budget is shared by all windows, so a large first window can use it up before the next is
// looked at; the result is then the same as for no focus.
QCoro::Task<std::optional<AccessibleTarget::FocusedElement>> AccessibleTarget::focusedElement()
{
    const std::vector<AccessibleObject> searched = co_await windows();
    int budget = maxObjects;
    for (const AccessibleObject& window : searched) {
        std::vector<std::pair<AccessibleObject, int>> stack { { window, 0 } };
        while (!stack.empty() && budget-- > 0) {
            // Copied, not referenced: pop_back() destroys the stack's entry, and the values are
            // needed across the awaits below.
            const auto [object, depth] = stack.back();
            stack.pop_back();
            const auto states = co_await m_bus->states(object);
            if (!states || !states->has(AccessibleStates::showing))
                continue;
            if (states->has(AccessibleStates::focused)) {
                // The role is awaited in a separate statement because the braces of an aggregate
                // must not hold a co_await here (see Coroutines.h).
                FocusedElement focused { object, std::nullopt };
                focused.role = co_await m_bus->role(object);
                co_return focused;
            }
            // An object at depth 32 is still checked for focus, but its children are not asked
            // for.
            if (states->has(AccessibleStates::managesDescendants) || depth >= maxDepth)
                continue;
            const auto children = co_await m_bus->children(object);
            if (!children)
                continue;
            // Pushed in reverse so that the first child is popped first: children a, b, c are
            // visited as a, with all below it, then b, then c.
            for (auto child = children->rbegin(); child != children->rend(); ++child)
                stack.emplace_back(*child, depth + 1);
        }
    }
    co_return std::nullopt;
}

// Tries the roots in turn; a remembered element that is hidden or silent does not end the search.
// The hash is taken by reference and read again after awaits, so the caller must keep it alive
// until the task ends.
QCoro::Task<std::optional<AccessibleTarget::FocusedElement>> AccessibleTarget::lastFocused(
    const QHash<QString, AccessibleObject>& lastFocused)
{
    for (const AccessibleObject& root : m_roots) {
        const auto found = lastFocused.constFind(root.service);
        if (found == lastFocused.constEnd())
            continue;
        // Copied before the first await, since the iterator would not survive a change to the hash
        // while this is suspended.
        const AccessibleObject object = *found;
        const auto states = co_await m_bus->states(object);
        if (!states || !states->has(AccessibleStates::showing))
            continue;
        FocusedElement element { object, std::nullopt };
        element.role = co_await m_bus->role(object);
        co_return element;
    }
    co_return std::nullopt;
}

// Walks as focusedElement() does, but collects instead of stopping at the first match. An empty
// list means that text was found with nothing selected, which differs from no value.
QCoro::Task<std::optional<QStringList>> AccessibleTarget::shownSelections()
{
    const std::vector<AccessibleObject> searched = co_await windows();
    int budget = maxObjects;
    bool sawText = false;
    QStringList shown;
    for (const AccessibleObject& window : searched) {
        std::vector<std::pair<AccessibleObject, int>> stack { { window, 0 } };
        while (!stack.empty() && budget-- > 0) {
            const auto [object, depth] = stack.back();
            stack.pop_back();
            const auto states = co_await m_bus->states(object);
            if (!states || !states->has(AccessibleStates::showing))
                continue;
            // A text element answers for what it embeds.
            if (const std::optional<QString> selected = co_await m_bus->selectedText(object)) {
                sawText = true;
                // Trimming serves only the test for blankness; the selection is kept with its
                // surrounding spaces.
                if (!selected->trimmed().isEmpty())
                    shown.append(*selected);
                continue;
            }
            if (states->has(AccessibleStates::managesDescendants) || depth >= maxDepth)
                continue;
            const auto children = co_await m_bus->children(object);
            if (!children)
                continue;
            for (auto child = children->rbegin(); child != children->rend(); ++child)
                stack.emplace_back(*child, depth + 1);
        }
    }
    if (!sawText)
        co_return std::nullopt;
    co_return shown;
}

// Goes breadth first, so within a window the bar nearest to it wins. With a depth limit of 3,
// objects at depth 3 are still asked for their role but not for their children.
QCoro::Task<std::optional<AccessibleObject>> AccessibleTarget::menuBar(const std::vector<AccessibleObject>& windows)
{
    int budget = maxObjects;
    for (const AccessibleObject& window : windows) {
        std::deque<std::pair<AccessibleObject, int>> queue { { window, 0 } };
        while (!queue.empty() && budget-- > 0) {
            const auto [object, depth] = queue.front();
            queue.pop_front();
            if (depth > 0) {
                const std::optional<quint32> role = co_await m_bus->role(object);
                if (role && *role == quint32(AccessibleRole::menuBar))
                    co_return object;
            }
            if (depth >= menuBarDepth)
                continue;
            const auto children = co_await m_bus->children(object);
            if (!children)
                continue;
            for (const AccessibleObject& child : *children)
                queue.emplace_back(child, depth + 1);
        }
    }
    co_return std::nullopt;
}

// Only a Ctrl+C binding decides, even on a disabled item. Shift+Ctrl+C is merely noted and the
// search goes on, so the flag covers just what was examined before the decision.
QCoro::Task<bool> AccessibleTarget::examineMenuItem(const AccessibleObject& object, CopyMenuItemLookup& lookup)
{
    const auto actions = co_await m_bus->actions(object);
    if (!actions)
        co_return false;
    for (size_t i = 0; i < actions->size(); ++i) {
        const auto binding = MenuKeyBinding::parse((*actions)[i].keyBinding);
        if (!binding)
            continue;
        if (binding->isShiftControlC())
            lookup.hasShiftControlCItem = true;
        if (!binding->isControlC())
            continue;
        const auto states = co_await m_bus->states(object);
        // States that cannot be read count as disabled, so the item is not offered for use.
        if (states && states->has(AccessibleStates::enabled)) {
            lookup.result = CopyMenuItemLookup::Result::found;
            lookup.item = object;
            // The position in the item's full action list: if only the second action has the
            // binding, this is 1.
            lookup.actionIndex = int(i);
        } else {
            lookup.result = CopyMenuItemLookup::Result::disabled;
        }
        co_return true;
    }
    co_return false;
}

// Without a bar, or without a match, the lookup keeps its initial result, though the Shift+Ctrl+C
// flag may have been set on the way.
QCoro::Task<CopyMenuItemLookup> AccessibleTarget::findCopyMenuItem()
{
    CopyMenuItemLookup lookup;
    const std::vector<AccessibleObject> searched = co_await windows();
    const std::optional<AccessibleObject> bar = co_await menuBar(searched);
    if (!bar)
        co_return lookup;
    // Qt nests bar item, menu, item; GTK puts the items right below the bar's menus, so the
    // second level is examined too.
    const auto barItems = co_await m_bus->children(*bar);
    if (!barItems)
        co_return lookup;
    for (const AccessibleObject& barItem : *barItems) {
        const auto menus = co_await m_bus->children(barItem);
        if (!menus)
            continue;
        for (const AccessibleObject& menu : *menus) {
            // Examined before its children are fetched, so an item sitting directly at this level
            // decides ahead of anything nested below it.
            if (co_await examineMenuItem(menu, lookup))
                co_return lookup;
            const auto items = co_await m_bus->children(menu);
            if (!items)
                continue;
            for (const AccessibleObject& item : *items) {
                if (co_await examineMenuItem(item, lookup))
                    co_return lookup;
            }
        }
    }
    co_return lookup;
}

} // namespace lectoria
