#pragma once

#include "capture/CopyMenuItemLookup.h"
#include "platform/a11y/AccessibleObject.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <optional>
#include <vector>

namespace lectoria {

class AccessibilityBus;

// One application as the accessibility bus shows it: its roots (one per connection of the process),
// the element that has the keyboard focus, and the Copy item of its menu bar. Searches are bounded
// in depth and in the number of objects asked about.
class AccessibleTarget {
public:
    struct FocusedElement {
        AccessibleObject object;
        // The AT-SPI role, when it could be read.
        std::optional<quint32> role;
    };

    // The roots that belong to the process; none when it is not on the bus.
    static QCoro::Task<AccessibleTarget> find(AccessibilityBus& bus, qint64 pid);

    bool isEmpty() const { return m_roots.empty(); }
    // Searches the showing windows, the active ones first, depth first, skipping hidden subtrees
    // and containers that manage their descendants.
    QCoro::Task<std::optional<FocusedElement>> focusedElement();
    // The element of this application, among `lastFocused` (by name on the bus), when it still shows.
    QCoro::Task<std::optional<FocusedElement>> lastFocused(const QHash<QString, AccessibleObject>& lastFocused);
    // The selections the application's showing text elements hold (blank ones left out); nothing
    // when none of its elements has text, so that it cannot say.
    QCoro::Task<std::optional<QStringList>> shownSelections();
    // The first item, in menu order over three levels below the menu bar, bound to Ctrl+C decides.
    QCoro::Task<CopyMenuItemLookup> findCopyMenuItem();

    static constexpr int maxDepth = 32;
    static constexpr int maxObjects = 1000;

private:
    AccessibleTarget(AccessibilityBus& bus, std::vector<AccessibleObject> roots);
    // The showing windows of every root, active ones first.
    QCoro::Task<std::vector<AccessibleObject>> windows();
    QCoro::Task<std::optional<AccessibleObject>> menuBar(const std::vector<AccessibleObject>& windows);
    // Whether `object` decided the lookup.
    QCoro::Task<bool> examineMenuItem(const AccessibleObject& object, CopyMenuItemLookup& lookup);

    AccessibilityBus* m_bus;
    std::vector<AccessibleObject> m_roots;
};

} // namespace lectoria
