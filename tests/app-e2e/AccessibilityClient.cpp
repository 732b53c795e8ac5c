/*
 * Reads another process's accessibility tree over D-Bus and acts on it. Requests to its objects go
 * through call() for methods and property() for properties; both block for at most the timeout and
 * turn a missing connection, an error or a timeout into std::nullopt, which the public methods
 * pass on as an empty, zero or missing result. A caller gets a process's root object from
 * applicationOf() and hands it to find(), findAll() or dump(), which walk down through children().
 * Nothing is cached, so a walk makes new round trips at each object and the tree can change
 * meanwhile.
 */
#include "AccessibilityClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

namespace lectoria::test {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString valueInterface = QStringLiteral("org.a11y.atspi.Value");
const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");

// The environment variable comes first; otherwise the session bus is asked where the accessibility
// bus listens. An empty string means that neither gave an address.
QString busAddress(int timeoutMs)
{
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return {};
    const QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(request, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

// Unpacks an array of (service, path) structures, the form in which AT-SPI names objects. Qt hands
// over D-Bus types it has no C++ type for as a QDBusArgument, which is read in order, with begin
// and end calls matching the nesting. Anything but an array gives an empty list.
QList<AccessibleObject> objectList(const QVariant& value)
{
    QList<AccessibleObject> objects;
    if (!value.canConvert<QDBusArgument>())
        return objects;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return objects;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        objects.append({ service, path.path() });
    }
    argument.endArray();
    return objects;
}

QList<int> intStructure(const QList<QVariant>& arguments)
{
    // Either one (ii…) structure or the integers as separate arguments.
    QList<int> values;
    // GetExtents answers with one structure, GetSelection with two separate integers; both end up
    // as the same flat list.
    if (arguments.size() == 1 && arguments.constFirst().canConvert<QDBusArgument>()) {
        const auto argument = arguments.constFirst().value<QDBusArgument>();
        argument.beginStructure();
        while (!argument.atEnd()) {
            int value = 0;
            argument >> value;
            values.append(value);
        }
        argument.endStructure();
        return values;
    }
    for (const QVariant& value : arguments)
        values.append(value.toInt());
    return values;
}

} // namespace

// Compares name and role alone, minding case; showingOnly and inside are left to visit(), which
// knows where the object sits. For the name "Save", the candidate "Save as" matches only with
// nameContains set.
bool AccessibleQuery::matches(const QString& candidateName, const QString& candidateRole) const
{
    if (!role.isEmpty() && candidateRole != role)
        return false;
    if (name.isEmpty())
        return true;
    return nameContains ? candidateName.contains(name) : candidateName == name;
}

QString AccessibleQuery::describe() const
{
    QString text = role.isEmpty() ? QStringLiteral("an object") : QStringLiteral("a %1").arg(role);
    if (!name.isEmpty())
        text += (nameContains ? QStringLiteral(" whose name holds “%1”") : QStringLiteral(" named “%1”")).arg(name);
    if (!inside.isEmpty())
        text += QStringLiteral(" inside “%1”").arg(inside);
    return text;
}

// The unique name keeps clients apart, because connectToBus() returns the existing connection when
// a name is already in use. Without an address m_connection stays unconnected, and requests then
// come back empty.
AccessibilityClient::AccessibilityClient(int callTimeoutMs)
    : m_connectionName(QStringLiteral("lectoria-app-tests-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_connection(QString())
    , m_timeoutMs(callTimeoutMs)
{
    const QString address = busAddress(callTimeoutMs);
    if (!address.isEmpty())
        m_connection = QDBusConnection::connectToBus(address, m_connectionName);
}

AccessibilityClient::~AccessibilityClient()
{
    // Lets go of this object's own reference first; Qt closes a named connection once no
    // QDBusConnection refers to it any more.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// An empty list is a successful reply without arguments, so callers that need a value check for
// std::nullopt and for emptiness.
std::optional<QList<QVariant>> AccessibilityClient::call(
    const AccessibleObject& object, const QString& interface, const QString& method, const QList<QVariant>& arguments)
{
    if (!m_connection.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    // QDBus::Block does not run the event loop, so the caller's timers and process signals wait
    // until the reply or the timeout.
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments();
}

std::optional<QVariant> AccessibilityClient::property(
    const AccessibleObject& object, const QString& interface, const QString& name)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << interface << name;
    if (!m_connection.isConnected())
        return std::nullopt;
    const QDBusMessage reply = m_connection.call(message, QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get wraps its answer in a variant; the callers' toString() or toInt() need the
    // value inside it.
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The registry's children are the running applications, each with its bus connection name. The bus
// daemon tells which process owns that name, and the first with the wanted pid is taken. An
// application that leaves in between gives an error reply and is passed over.
std::optional<AccessibleObject> AccessibilityClient::applicationOf(qint64 pid)
{
    const AccessibleObject registry { QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/accessible/root") };
    for (const AccessibleObject& application : children(registry)) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("GetConnectionUnixProcessID"));
        message << application.service;
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, m_timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().toLongLong() == pid)
            return application;
    }
    return std::nullopt;
}

// A failed request looks the same as an object without children.
QList<AccessibleObject> AccessibilityClient::children(const AccessibleObject& object)
{
    const auto reply = call(object, accessibleInterface, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty())
        return {};
    return objectList(reply->constFirst());
}

QString AccessibilityClient::name(const AccessibleObject& object)
{
    return property(object, accessibleInterface, QStringLiteral("Name")).value_or(QVariant()).toString();
}

QString AccessibilityClient::description(const AccessibleObject& object)
{
    return property(object, accessibleInterface, QStringLiteral("Description")).value_or(QVariant()).toString();
}

QString AccessibilityClient::roleName(const AccessibleObject& object)
{
    const auto reply = call(object, accessibleInterface, QStringLiteral("GetRoleName"));
    return reply && !reply->isEmpty() ? reply->constFirst().toString() : QString();
}

// AT-SPI sends the state set as two 32-bit words, low word first: showing (25) is bit 25 of the
// first, and a state numbered 33 would be bit 1 of the second. A failed request gives 0, so
// visit() then treats the object as not on screen.
quint64 AccessibilityClient::states(const AccessibleObject& object)
{
    const auto reply = call(object, accessibleInterface, QStringLiteral("GetState"));
    if (!reply || reply->isEmpty() || !reply->constFirst().canConvert<QDBusArgument>())
        return 0;
    const auto argument = reply->constFirst().value<QDBusArgument>();
    QList<quint32> words;
    argument >> words;
    quint64 bits = 0;
    if (!words.isEmpty())
        bits |= words.at(0);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    if (words.size() > 1)
        bits |= quint64(words.at(1)) << 32;
    return bits;
}

std::optional<AccessibleObject> AccessibilityClient::find(const AccessibleObject& root, const AccessibleQuery& query)
{
    QList<AccessibleObject> found;
    visit(root, query, found, true, 0, query.inside.isEmpty());
    if (found.isEmpty())
        return std::nullopt;
    return found.constFirst();
}

QList<AccessibleObject> AccessibilityClient::findAll(const AccessibleObject& root, const AccessibleQuery& query)
{
    QList<AccessibleObject> found;
    visit(root, query, found, false, 0, query.inside.isEmpty());
    return found;
}

// Walks depth first and tests an object before its children, so found is in tree order.
// insideContainer is true once an ancestor had the name in query.inside, or from the start when no
// container is asked for.
void AccessibilityClient::visit(const AccessibleObject& object, const AccessibleQuery& query,
    QList<AccessibleObject>& found, bool firstOnly, int depth, bool insideContainer)
{
    // Deep enough for any window; a cycle in a broken tree ends here.
    if (depth > 60 || (firstOnly && !found.isEmpty()))
        return;
    // The application object has no state of its own; everything below it is judged by its own.
    if (query.showingOnly && depth > 0) {
        // Returning here also skips what lies below, whatever those objects' own states say, and
        // saves their round trips.
        const quint64 bits = states(object);
        if (!((bits >> showing) & 1) || !((bits >> visible) & 1))
            return;
    }
    const QString objectName = name(object);
    if (insideContainer && query.matches(objectName, roleName(object)))
        found.append(object);
    // Worked out after the test above, so a container does not match merely for being one. For
    // inside "Settings", the object of that name passes true to its children, and the flag stays
    // true all the way down.
    const bool below = insideContainer || objectName == query.inside;
    for (const AccessibleObject& child : children(object))
        visit(child, query, found, firstOnly, depth + 1, below);
}

// Keeps the order of the reply, because doAction() uses a name's position as the action's index.
QStringList AccessibilityClient::actionNames(const AccessibleObject& object)
{
    const auto reply = call(object, actionInterface, QStringLiteral("GetActions"));
    QStringList names;
    if (!reply || reply->isEmpty() || !reply->constFirst().canConvert<QDBusArgument>())
        return names;
    const auto argument = reply->constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString actionName;
        QString actionDescription;
        QString keyBinding;
        argument.beginStructure();
        argument >> actionName >> actionDescription >> keyBinding;
        argument.endStructure();
        names.append(actionName);
    }
    argument.endArray();
    return names;
}

bool AccessibilityClient::doAction(const AccessibleObject& object, const QString& action)
{
    const qsizetype index = actionNames(object).indexOf(action);
    if (index < 0)
        return false;
    // DoAction takes a 32-bit integer; on 64-bit systems a qsizetype would go out as a 64-bit one
    // and not fit the method's signature.
    const auto reply = call(object, actionInterface, QStringLiteral("DoAction"), { QVariant(int(index)) });
    return reply && !reply->isEmpty() && reply->constFirst().toBool();
}

std::optional<QString> AccessibilityClient::text(const AccessibleObject& object)
{
    // An end offset of -1 stands for the end of the text.
    const auto reply = call(object, textInterface, QStringLiteral("GetText"), { QVariant(0), QVariant(-1) });
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return reply->constFirst().toString();
}

std::optional<int> AccessibilityClient::caretOffset(const AccessibleObject& object)
{
    const auto value = property(object, textInterface, QStringLiteral("CaretOffset"));
    if (!value)
        return std::nullopt;
    return value->toInt();
}

QList<std::pair<int, int>> AccessibilityClient::selections(const AccessibleObject& object)
{
    QList<std::pair<int, int>> ranges;
    const auto count = call(object, textInterface, QStringLiteral("GetNSelections"));
    if (!count || count->isEmpty())
        return ranges;
    for (int i = 0; i < count->constFirst().toInt(); ++i) {
        const auto reply = call(object, textInterface, QStringLiteral("GetSelection"), { QVariant(i) });
        if (!reply)
            continue;
        const QList<int> bounds = intStructure(*reply);
        if (bounds.size() >= 2)
            ranges.append({ bounds.at(0), bounds.at(1) });
    }
    return ranges;
}

std::optional<double> AccessibilityClient::value(const AccessibleObject& object)
{
    const auto value = property(object, valueInterface, QStringLiteral("CurrentValue"));
    if (!value)
        return std::nullopt;
    return value->toDouble();
}

std::optional<QRect> AccessibilityClient::extents(const AccessibleObject& object)
{
    // 0: screen coordinates.
    const auto reply = call(object, componentInterface, QStringLiteral("GetExtents"), { QVariant(quint32(0)) });
    if (!reply)
        return std::nullopt;
    // The values are x, y, width and height, in the order QRect takes them.
    const QList<int> box = intStructure(*reply);
    if (box.size() < 4)
        return std::nullopt;
    return QRect(box.at(0), box.at(1), box.at(2), box.at(3));
}

QString AccessibilityClient::dump(const AccessibleObject& root, int maxDepth)
{
    QString out;
    dumpInto(root, 0, maxDepth, out);
    return out;
}

// Unlike a showingOnly search, this prints objects that are off screen too, marked hidden, so a
// failure message can show why such a search found nothing.
void AccessibilityClient::dumpInto(const AccessibleObject& object, int depth, int maxDepth, QString& out)
{
    const quint64 bits = states(object);
    QStringList flags;
    const std::pair<State, const char*> shown[]
        = { { focused, "focused" }, { checked, "checked" }, { selected, "selected" }, { pressed, "pressed" } };
    for (const auto& [state, label] : shown) {
        if ((bits >> state) & 1)
            flags.append(QString::fromLatin1(label));
    }
    // This flag and the next report a missing state. The root is left out because the application
    // object has no states and would be marked with both.
    if (depth > 0 && !((bits >> enabled) & 1))
        flags.append(QStringLiteral("disabled"));
    if (depth > 0 && !((bits >> showing) & 1))
        flags.append(QStringLiteral("hidden"));
    out += QString(depth * 2, u' ') + roleName(object) + QStringLiteral(" “") + name(object) + QStringLiteral("”");
    if (!flags.isEmpty())
        out += QStringLiteral(" [") + flags.join(QStringLiteral(", ")) + u']';
    out += u'\n';
    // The object at maxDepth is printed, its children are not; this also ends a walk through a
    // cycle.
    if (depth >= maxDepth)
        return;
    for (const AccessibleObject& child : children(object))
        dumpInto(child, depth + 1, maxDepth, out);
}

} // namespace lectoria::test
