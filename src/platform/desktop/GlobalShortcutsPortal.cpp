/*
 * Keeps one global shortcut bound through the desktop portal over D-Bus. bind() opens a session
 * and then binds the shortcut in it; both steps go through sendRequest(), and their results come
 * later as a Response signal that handleResponse() passes on according to m_step. After that, the
 * portal's signals turn into activated() and triggerChanged(). m_wanted tells whether a session
 * the desktop closes is to be replaced, while m_session, m_requestPath and m_step tell which
 * signals still count. Errors end in fail(), which closes what is open and leaves the state failed
 * until bind() or close() is called.
 */
#include "platform/desktop/GlobalShortcutsPortal.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace lectoria::detail {

// One shortcut as the portal's calls and answers carry it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap options;
};

// The fields go in the order of the signature, and the reader below has to take them out in the
// same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace lectoria::detail

// Must stand at global scope, after the complete type, since the macro specialises a Qt template.
Q_DECLARE_METATYPE(lectoria::detail::PortalShortcut)

namespace lectoria {

namespace {

using detail::PortalShortcut;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// A session the desktop closes sooner than this after binding counts as closed at once.
constexpr qint64 quickCloseMs = 5000;
constexpr int quickClosesAllowed = 3;

// QtDBus can carry a custom type in a QVariant only once it is registered. The static makes this
// happen once, however many objects are created.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// A handle the portal gives as an object path or, in some answers, as a string.
QString handleText(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// A map in a received message can still be an unread QDBusArgument, for which toMap() would give
// an empty map.
QVariantMap mapArgument(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

} // namespace

GlobalShortcutsPortal::GlobalShortcutsPortal(QDBusConnection connection, QString service, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_service(std::move(service))
{
    registerTypes();
}

GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    // Its owner is being destroyed too, as a rule: no signal may reach it now.
    blockSignals(true);
    close();
}

// Asks for the interface's version property and takes a reply with a value as a yes; the number
// itself is not looked at. Without a bus connection the callback runs before this returns,
// otherwise later from the event loop, and not at all if the object is destroyed first.
void GlobalShortcutsPortal::checkOffered(std::function<void(bool offered)> done)
{
    if (!m_connection.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        m_service, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interfaceName << QStringLiteral("version");
    // The portal may be started for this, which takes a moment on a busy desktop.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(get, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        done(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty());
    });
}

// A session being bound or already in place is kept, and just the stored shortcut is replaced.
// Otherwise the count of quick closes starts afresh, so an earlier failure does not use up the new
// tries.
void GlobalShortcutsPortal::bind(Shortcut shortcut)
{
    m_wanted = true;
    m_shortcut = std::move(shortcut);
    if (m_state == State::binding || m_state == State::bound || m_state == State::awaitingKeys)
        return;
    m_quickCloses = 0;
    createSession();
}

// Clears m_wanted and the step before the session ends, so that a late signal does not carry on
// the binding or open a new session.
void GlobalShortcutsPortal::close()
{
    m_wanted = false;
    stopListeningToRequest();
    m_step = Step::none;
    endSession();
    m_triggerDescription.clear();
    setState(State::idle);
}

void GlobalShortcutsPortal::endSession()
{
    if (m_session.isEmpty())
        return;
    // Stops listening first, so that a Closed signal following our own call is not taken for the
    // desktop ending the session.
    m_connection.disconnect(m_service, m_session, sessionInterface, QStringLiteral("Closed"), this,
        SLOT(handleSessionClosed(QDBusMessage)));
    const QDBusMessage closing
        = QDBusMessage::createMethodCall(m_service, m_session, sessionInterface, QStringLiteral("Close"));
    m_connection.call(closing, QDBus::NoBlock);
    m_session.clear();
}

// The address keeps two live objects of one process apart, the counter the requests of one object:
// an object at 0x7f10 gets "lectoria7f10_3" as its third token.
QString GlobalShortcutsPortal::nextToken()
{
    return QStringLiteral("lectoria%1_%2").arg(quintptr(this), 0, 16).arg(++m_tokens);
}

void GlobalShortcutsPortal::createSession()
{
    if (!m_connection.isConnected()) {
        fail();
        return;
    }
    setState(State::binding);
    // A session closed before it is bound lived no time at all, whatever the last bound one did.
    m_sessionAge.invalidate();
    // These signals come from the portal's own path, not the session's, so the connections are
    // kept over later sessions and the handlers compare the session handle.
    if (!m_listeningToPortal) {
        m_listeningToPortal = m_connection.connect(m_service, portalPath, interfaceName, QStringLiteral("Activated"),
                                  this, SLOT(handleActivated(QDBusMessage)))
            && m_connection.connect(m_service, portalPath, interfaceName, QStringLiteral("ShortcutsChanged"), this,
                SLOT(handleShortcutsChanged(QDBusMessage)));
    }
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), sessionToken);
    QDBusMessage call
        = QDBusMessage::createMethodCall(m_service, portalPath, interfaceName, QStringLiteral("CreateSession"));
    call << options;
    sendRequest(Step::createSession, call, token);
}

void GlobalShortcutsPortal::bindShortcuts()
{
    const QString token = nextToken();
    PortalShortcut shortcut;
    shortcut.id = m_shortcut.id;
    shortcut.options.insert(QStringLiteral("description"), m_shortcut.description);
    if (!m_shortcut.preferredTrigger.isEmpty())
        shortcut.options.insert(QStringLiteral("preferred_trigger"), m_shortcut.preferredTrigger);
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage call
        = QDBusMessage::createMethodCall(m_service, portalPath, interfaceName, QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(QList<PortalShortcut> { shortcut })
         << QString() << options;
    sendRequest(Step::bindShortcuts, call, token);
}

void GlobalShortcutsPortal::sendRequest(Step step, QDBusMessage call, const QString& token)
{
    // The request object's path is known before the call, so that its answer cannot come before we
    // listen: /org/freedesktop/portal/desktop/request/SENDER/TOKEN.
    QString sender = m_connection.baseService();
    // ":1.42" becomes "1_42", since colons and dots are not allowed in an object path.
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    m_step = step;
    listenToRequest(portalPath + QStringLiteral("/request/") + sender + u'/' + token);
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, step](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        // The Response can arrive before this reply. The step has then moved on, and listening to
        // the old path would cut off the request now under way.
        if (m_step != step)
            return;
        const QDBusMessage reply = pending->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            fail();
            return;
        }
        // An older portal picks a path of its own.
        const QString handle = handleText(reply.arguments().constFirst());
        if (!handle.isEmpty() && handle != m_requestPath)
            listenToRequest(handle);
    });
}

void GlobalShortcutsPortal::listenToRequest(const QString& path)
{
    stopListeningToRequest();
    m_requestPath = path;
    m_connection.connect(m_service, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(handleResponse(QDBusMessage)));
}

void GlobalShortcutsPortal::stopListeningToRequest()
{
    if (m_requestPath.isEmpty())
        return;
    m_connection.disconnect(m_service, m_requestPath, requestInterface, QStringLiteral("Response"), this,
        SLOT(handleResponse(QDBusMessage)));
    m_requestPath.clear();
}

void GlobalShortcutsPortal::handleResponse(const QDBusMessage& message)
{
    if (message.path() != m_requestPath || m_step == Step::none)
        return;
    // Step and path are cleared before the result is handled, because sessionCreated() sends the
    // next request, which sets new ones that a later clearing would wipe out.
    const Step step = std::exchange(m_step, Step::none);
    stopListeningToRequest();
    const QList<QVariant> arguments = message.arguments();
    // 0: done; 1: the user cancelled; 2: otherwise ended.
    if (arguments.size() < 2 || arguments.at(0).toUInt() != 0) {
        fail();
        return;
    }
    const QVariantMap results = mapArgument(arguments.at(1));
    if (step == Step::createSession)
        sessionCreated(results);
    else
        shortcutsBound(results);
}

void GlobalShortcutsPortal::sessionCreated(const QVariantMap& results)
{
    m_session = handleText(results.value(QStringLiteral("session_handle")));
    if (m_session.isEmpty()) {
        fail();
        return;
    }
    // Connected before binding, so a session the desktop closes during that step is noticed as
    // well.
    m_connection.connect(m_service, m_session, sessionInterface, QStringLiteral("Closed"), this,
        SLOT(handleSessionClosed(QDBusMessage)));
    if (!m_wanted) {
        close();
        return;
    }
    bindShortcuts();
}

void GlobalShortcutsPortal::shortcutsBound(const QVariantMap& results)
{
    m_triggerDescription.clear();
    bool isBound = false;
    const QVariant shortcuts = results.value(QStringLiteral("shortcuts"));
    if (shortcuts.canConvert<QDBusArgument>()) {
        const auto bound = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
        for (const PortalShortcut& shortcut : bound) {
            if (shortcut.id != m_shortcut.id)
                continue;
            isBound = true;
            m_triggerDescription = shortcut.options.value(QStringLiteral("trigger_description")).toString();
        }
    }
    // handleSessionClosed() measures from here whether the session was closed quickly.
    m_sessionAge.start();
    // Success with a list that lacks the shortcut: kept without keys until the user gives some.
    setState(isBound ? State::bound : State::awaitingKeys);
}

void GlobalShortcutsPortal::handleActivated(const QDBusMessage& message)
{
    // Signals of another session, or for an id other than the stored one, are dropped.
    const QList<QVariant> arguments = message.arguments();
    if ((m_state != State::bound && m_state != State::awaitingKeys) || arguments.size() < 2)
        return;
    if (handleText(arguments.at(0)) != m_session || arguments.at(1).toString() != m_shortcut.id)
        return;
    Q_EMIT activated();
}

// A description with keys turns awaitingKeys into bound, while an empty one leaves the state as it
// was: a bound shortcut that loses its keys stays bound with an empty description.
void GlobalShortcutsPortal::handleShortcutsChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if ((m_state != State::bound && m_state != State::awaitingKeys) || arguments.size() < 2
        || handleText(arguments.at(0)) != m_session || !arguments.at(1).canConvert<QDBusArgument>())
        return;
    const auto changed = qdbus_cast<QList<PortalShortcut>>(arguments.at(1).value<QDBusArgument>());
    for (const PortalShortcut& shortcut : changed) {
        if (shortcut.id != m_shortcut.id)
            continue;
        const QString description = shortcut.options.value(QStringLiteral("trigger_description")).toString();
        // Keys the user gave it in the desktop's settings.
        const State state
            = m_state == State::awaitingKeys && description.isEmpty() ? State::awaitingKeys : State::bound;
        // A signal that changes neither the keys nor the state is not passed on.
        if (description == m_triggerDescription && state == m_state)
            return;
        m_triggerDescription = description;
        setState(state);
        Q_EMIT triggerChanged();
        return;
    }
}

void GlobalShortcutsPortal::handleSessionClosed(const QDBusMessage& message)
{
    if (message.path() != m_session)
        return;
    m_connection.disconnect(m_service, m_session, sessionInterface, QStringLiteral("Closed"), this,
        SLOT(handleSessionClosed(QDBusMessage)));
    // Cleared before anything below can reach fail(), which would otherwise send Close to a
    // session that is already gone.
    m_session.clear();
    m_triggerDescription.clear();
    stopListeningToRequest();
    m_step = Step::none;
    if (!m_wanted) {
        setState(State::idle);
        return;
    }
    // An invalid timer means the session closed before it was bound, which counts as quick. Closes
    // after 1, 2, 1 and 3 seconds bring the count to 4, which is above the 3 allowed, and it gives
    // up; a close after 5 seconds or more sets the count back to 0.
    const bool quick = !m_sessionAge.isValid() || m_sessionAge.elapsed() < quickCloseMs;
    m_quickCloses = quick ? m_quickCloses + 1 : 0;
    if (m_quickCloses > quickClosesAllowed) {
        fail();
        return;
    }
    createSession();
}

// Nothing retries by itself after this: with m_session empty no Closed signal matches, so a new
// start takes another bind().
void GlobalShortcutsPortal::fail()
{
    stopListeningToRequest();
    m_step = Step::none;
    endSession();
    m_triggerDescription.clear();
    setState(State::failed);
}

// Stores the state before the signal goes out, so it is current when receivers run, and stays
// silent when nothing changes.
void GlobalShortcutsPortal::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

} // namespace lectoria
