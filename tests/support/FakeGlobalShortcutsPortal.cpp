/*
 * Plays the desktop's global shortcuts portal on the session bus, so that client code can be
 * tested over real D-Bus messages. Calls arrive in handleMessage(), which first replies with a
 * request path and then normally sends the outcome as a Response signal from that path. Sessions
 * are tracked in m_openSessions, and bindings count only while their session is in that list. The
 * desktop mode, the bind response and the close-while-binding switch decide how a request ends,
 * while activate(), changeTrigger(), giveKeys() and closeSession() send what a user or desktop
 * would cause later.
 */
#include "FakeGlobalShortcutsPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>

namespace lectoria::test {

// One shortcut of a BindShortcuts answer: (sa{sv}).
struct AnsweredShortcut {
    QString id;
    QVariantMap options;
};

// Writing and reading must use the same member order, since D-Bus structures carry no field names.
QDBusArgument& operator<<(QDBusArgument& argument, const AnsweredShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, AnsweredShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace lectoria::test

// Stands outside the namespace because the macro specializes a template at global scope, and comes
// before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(lectoria::test::AnsweredShortcut)

namespace lectoria::test {

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// Turns a bus name into a path element, where colons and dots are not allowed: ":1.42" becomes
// "1_42".
QString senderPart(const QString& sender)
{
    QString part = sender;
    return part.remove(0, part.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
}

// Qt hands over a{sv} arguments still marshalled, as a QDBusArgument, and these need a cast; a
// plain map converts directly. A missing argument gives an empty map.
QVariantMap mapOf(const QVariant& value)
{
    return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>()) : value.toMap();
}

} // namespace

// The random connection name gives each fake a bus connection of its own, apart from the one the
// tested code uses and from other fakes.
FakeGlobalShortcutsPortal::FakeGlobalShortcutsPortal(QString service)
    : m_connectionName(QStringLiteral("fake-portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
    , m_service(std::move(service))
{
    // The types need registering once per process, before a signal or answer that carries them is
    // marshalled.
    static const bool registered = [] {
        qDBusRegisterMetaType<AnsweredShortcut>();
        qDBusRegisterMetaType<QList<AnsweredShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
    if (!m_connection.isConnected())
        return;
    // Every object below the portal's path: the portal, its requests and its sessions.
    m_connection.registerVirtualObject(portalPath, this, QDBusConnection::SubPath);
    // The name is claimed after the object is registered, so a client that sees the service appear
    // also finds the object.
    m_serving = m_connection.registerService(m_service);
}

FakeGlobalShortcutsPortal::~FakeGlobalShortcutsPortal()
{
    m_connection.unregisterService(m_service);
    m_connection.unregisterObject(portalPath, QDBusConnection::UnregisterTree);
    // A named connection stays open while a QDBusConnection object refers to it, so the member
    // lets go before the disconnect.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_connectionName);
}

std::optional<FakeGlobalShortcutsPortal::Binding> FakeGlobalShortcutsPortal::currentBinding() const
{
    // Searches from the newest binding back and skips those whose session has closed, because
    // closing a session leaves its bindings in the list.
    for (auto binding = m_bindings.crbegin(); binding != m_bindings.crend(); ++binding) {
        if (m_openSessions.contains(binding->session))
            return *binding;
    }
    return std::nullopt;
}

void FakeGlobalShortcutsPortal::activate(const QString& session, const QString& id)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("Activated"));
    // The argument types form the signal's signature: an object path, a string, a 64-bit timestamp
    // and a map. A plain string for the session or an int for the time would give a different
    // signature.
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
    m_connection.send(signal);
}

void FakeGlobalShortcutsPortal::changeTrigger(const QString& session, const QString& id, const QString& description)
{
    QVariantMap options;
    options.insert(QStringLiteral("trigger_description"), description);
    QDBusMessage signal
        = QDBusMessage::createSignal(portalPath, shortcutsInterface, QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session))
           << QVariant::fromValue(QList<AnsweredShortcut> { AnsweredShortcut { id, options } });
    m_connection.send(signal);
}

void FakeGlobalShortcutsPortal::giveKeys(const QString& session, const QString& id, const QString& description)
{
    // The key uses the last element of the session path, which is the client's session token, plus
    // the shortcut id: ".../session/1_42/tok" and "play" give "tok/play". A later session with the
    // same token finds its keys even when the sender's part differs.
    m_keysGiven.insert(session.section(u'/', -1) + u'/' + id, description);
    // Shortcuts registered without keys become bindings now, provided their session is still open.
    // This precedes the signal, so currentBinding() already agrees with what the client is told.
    for (const Binding& kept : std::as_const(m_keptWithoutKeys)) {
        if (kept.session == session && kept.id == id && m_openSessions.contains(session))
            m_bindings.append(kept);
    }
    changeTrigger(session, id, description);
}

void FakeGlobalShortcutsPortal::closeSession(const QString& session)
{
    m_openSessions.removeAll(session);
    // The signal comes from the session's own path, not the portal's, since that is the object
    // that closes.
    QDBusMessage signal = QDBusMessage::createSignal(
        session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
    signal << QVariantMap();
    m_connection.send(signal);
}

void FakeGlobalShortcutsPortal::respond(const QString& requestPath, uint response, const QVariantMap& results)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << response << results;
    m_connection.send(signal);
}

QString FakeGlobalShortcutsPortal::introspect(const QString& path) const
{
    // Only the portal object describes itself; request and session paths give an empty
    // description, though calls to session paths are still handled.
    if (path != portalPath)
        return {};
    return QStringLiteral("<interface name=\"%1\"><property name=\"version\" type=\"u\" access=\"read\"/>"
                          "<method name=\"CreateSession\"/><method name=\"BindShortcuts\"/></interface>")
        .arg(shortcutsInterface);
}

// Returns true once a call has been answered here and false to leave it to Qt, as for non-call
// messages and unknown members.
bool FakeGlobalShortcutsPortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QList<QVariant> arguments = message.arguments();
    const QString member = message.member();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
        // Only the interface name is checked; whatever property is asked for, the answer is
        // version 1.
        if (arguments.value(0).toString() != shortcutsInterface) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such interface")));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.portal.Session") && member == QLatin1String("Close")) {
        // A close asked for by the client gets a plain reply and no Closed signal, unlike
        // closeSession().
        m_openSessions.removeAll(message.path());
        connection.send(message.createReply());
        return true;
    }
    if (message.interface() != shortcutsInterface)
        return false;

    // The request path follows from the caller's bus name and its token, so a client can listen
    // for the Response before it calls. Sender ":1.42" with token "t1" gives
    // ".../request/1_42/t1".
    const QString requestRoot = portalPath + QStringLiteral("/request/") + senderPart(message.service()) + u'/';
    if (member == QLatin1String("CreateSession")) {
        const QVariantMap options = mapOf(arguments.value(0));
        const QString request = requestRoot + options.value(QStringLiteral("handle_token")).toString();
        const QString session = portalPath + QStringLiteral("/session/") + senderPart(message.service()) + u'/'
            + options.value(QStringLiteral("session_handle_token")).toString();
        // Counts attempts, including those the failing backend refuses below.
        ++m_sessionsCreated;
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        if (m_desktop == Desktop::backendFails) {
            respond(request, 2, QVariantMap());
            return true;
        }
        m_openSessions.append(session);
        const QString token = options.value(QStringLiteral("session_handle_token")).toString();
        // The settings open only the first time a token is seen; a client that comes back with the
        // same token counts as known.
        if (m_desktop == Desktop::registersWithoutKeys && !m_knownTokens.contains(token)) {
            m_knownTokens.append(token);
            m_settingsOpenedFor.append(token);
        }
        QVariantMap results;
        // Given as a string, as the portal does.
        results.insert(QStringLiteral("session_handle"), session);
        respond(request, 0, results);
        return true;
    }
    if (member == QLatin1String("BindShortcuts")) {
        const QString session = arguments.value(0).value<QDBusObjectPath>().path();
        const QVariantMap options = mapOf(arguments.value(3));
        const QString request = requestRoot + options.value(QStringLiteral("handle_token")).toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The client gets its request path but no Response; the Closed signal is the only sign
        // that the binding ended.
        if (m_closesWhileBinding) {
            closeSession(session);
            return true;
        }
        const auto shortcuts = arguments.value(1).value<QDBusArgument>();
        // The answer lists what was bound: (sa{sv}) with the description and, where the desktop
        // names it, the trigger.
        QList<AnsweredShortcut> answered;
        shortcuts.beginArray();
        // Each structure is read to its end even when nothing gets bound, because the reader has
        // to stand at the next element for the loop to go on.
        while (!shortcuts.atEnd()) {
            QString id;
            QVariantMap shortcutOptions;
            shortcuts.beginStructure();
            shortcuts >> id >> shortcutOptions;
            shortcuts.endStructure();
            // In this mode a shortcut without keys is remembered but left out of the answer, so
            // the request can succeed with an empty list. giveKeys() binds it later.
            if (m_bindResponse == 0 && m_desktop == Desktop::registersWithoutKeys && m_openSessions.contains(session)) {
                const Binding kept { session, id, shortcutOptions.value(QStringLiteral("description")).toString(),
                    shortcutOptions.value(QStringLiteral("preferred_trigger")).toString() };
                // An entry the user gave keys before binds with them at once.
                const QString given = m_keysGiven.value(session.section(u'/', -1) + u'/' + id);
                if (given.isEmpty()) {
                    m_keptWithoutKeys.append(kept);
                } else {
                    m_bindings.append(kept);
                    QVariantMap answer;
                    answer.insert(QStringLiteral("description"), kept.description);
                    answer.insert(QStringLiteral("trigger_description"), given);
                    answered.append({ id, answer });
                }
            }
            // A closed or unknown session binds nothing, yet the response code stays as set.
            if (m_bindResponse == 0 && m_desktop == Desktop::binds && m_openSessions.contains(session)) {
                const QString description = shortcutOptions.value(QStringLiteral("description")).toString();
                m_bindings.append({ session, id, description,
                    shortcutOptions.value(QStringLiteral("preferred_trigger")).toString() });
                QVariantMap answer;
                answer.insert(QStringLiteral("description"), description);
                // Leaving the entry out, instead of sending an empty string, stands for a desktop
                // that does not name the trigger.
                if (!m_triggerDescription.isEmpty())
                    answer.insert(QStringLiteral("trigger_description"), m_triggerDescription);
                answered.append({ id, answer });
            }
        }
        shortcuts.endArray();
        QVariantMap results;
        // A response other than 0 carries an empty map, with no shortcuts entry at all.
        if (m_bindResponse == 0)
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(answered));
        respond(request, m_bindResponse, results);
        return true;
    }
    return false;
}

} // namespace lectoria::test
