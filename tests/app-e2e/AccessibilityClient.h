#pragma once

#include "platform/a11y/AccessibleObject.h"

#include <QDBusConnection>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace lectoria::test {

// What a control is looked up by: its accessible name and its role as the bus names it ("push
// button", "text", "label", "check box", "frame", "list item", …). Empty fields match anything.
struct AccessibleQuery {
    QString name;
    QString role;
    bool nameContains = false; // the name holds `name` instead of equalling it
    bool showingOnly = true; // skip objects (and what lies under them) that are not on screen
    QString inside; // when set, only objects below one with this name (a window, a panel) match

    bool matches(const QString& candidateName, const QString& candidateRole) const;
    QString describe() const;
};

inline AccessibleQuery byName(QString name, QString role = {})
{
    return { std::move(name), std::move(role), false, true, {} };
}
inline AccessibleQuery nameContaining(QString part, QString role = {})
{
    return { std::move(part), std::move(role), true, true, {} };
}
inline AccessibleQuery inside(QString container, AccessibleQuery query)
{
    query.inside = std::move(container);
    return query;
}

// A blocking client of the session's accessibility bus (AT-SPI2), asking another process what a
// screen reader would ask: its tree of accessible objects with their names, roles, states, texts,
// values and places on screen, and performing their actions. Every call waits at most `callTimeout`
// for its answer and reports a missing answer as nothing, so that callers can wait and ask again.
class AccessibilityClient {
public:
    // Bits of an object's state set.
    enum State : int {
        active = 1,
        checked = 4,
        editable = 7,
        enabled = 8,
        focusable = 11,
        focused = 12,
        pressed = 20,
        selected = 23,
        sensitive = 24,
        showing = 25,
        visible = 30,
    };

    explicit AccessibilityClient(int callTimeoutMs = 10000);
    ~AccessibilityClient();
    AccessibilityClient(const AccessibilityClient&) = delete;
    AccessibilityClient& operator=(const AccessibilityClient&) = delete;

    bool isConnected() const { return m_connection.isConnected(); }

    // The root object of the application of this process, once it is on the bus.
    std::optional<AccessibleObject> applicationOf(qint64 pid);

    QList<AccessibleObject> children(const AccessibleObject& object);
    QString name(const AccessibleObject& object);
    QString description(const AccessibleObject& object);
    QString roleName(const AccessibleObject& object);
    quint64 states(const AccessibleObject& object);
    bool has(const AccessibleObject& object, State state) { return (states(object) >> state) & 1; }

    // Depth first from `root` (root included); the first match.
    std::optional<AccessibleObject> find(const AccessibleObject& root, const AccessibleQuery& query);
    QList<AccessibleObject> findAll(const AccessibleObject& root, const AccessibleQuery& query);

    QStringList actionNames(const AccessibleObject& object);
    // Performs the named action ("Press", "Toggle", "SetFocus", …); false when the object has no such
    // action or refused it.
    bool doAction(const AccessibleObject& object, const QString& action);

    // The object's whole text (Text interface); nothing when it has none.
    std::optional<QString> text(const AccessibleObject& object);
    std::optional<int> caretOffset(const AccessibleObject& object);
    // The selected ranges as [start, end) character offsets.
    QList<std::pair<int, int>> selections(const AccessibleObject& object);
    // The Value interface's current value; nothing when it has none.
    std::optional<double> value(const AccessibleObject& object);
    // Where it is on screen, in the display's coordinates; nothing when it has no extents.
    std::optional<QRect> extents(const AccessibleObject& object);

    // The tree below `root` as indented "role “name” [states]" lines, for failure messages.
    QString dump(const AccessibleObject& root, int maxDepth = 40);

private:
    std::optional<QList<QVariant>> call(const AccessibleObject& object, const QString& interface, const QString& method,
        const QList<QVariant>& arguments = {});
    std::optional<QVariant> property(const AccessibleObject& object, const QString& interface, const QString& name);
    void visit(const AccessibleObject& object, const AccessibleQuery& query, QList<AccessibleObject>& found,
        bool firstOnly, int depth, bool insideContainer);
    void dumpInto(const AccessibleObject& object, int depth, int maxDepth, QString& out);

    QString m_connectionName;
    QDBusConnection m_connection;
    int m_timeoutMs;
};

} // namespace lectoria::test
