/*
 * Talks to other programs' accessible objects over the accessibility bus, without blocking the
 * calling thread. connect finds the bus address and opens a private connection; after that the
 * queries build a message and pass it through call, or through send where the kind of error
 * matters. An empty optional means that no usable answer came, which callers keep apart from an
 * empty one. Reading a selection is the longest path: selectedText, resolvedText and embeddedText
 * descend into objects embedded in the text, within a limit on depth and a shared budget of
 * objects. Peers that time out are remembered in m_unanswered and not asked again.
 */
#include "platform/a11y/AccessibilityBus.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSet>
#include <QUuid>

namespace lectoria {

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString hypertextInterface = QStringLiteral("org.a11y.atspi.Hypertext");
const QString hyperlinkInterface = QStringLiteral("org.a11y.atspi.Hyperlink");
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");
// The character that stands for an embedded object in an object's text.
constexpr QChar objectReplacement { 0xFFFC };
// Roles laid out within a line of text, where a browser does not say: links, images and the like.
const QSet<quint32> inlineRoles { 27, 88, 116, 119, 120, 125, 126, 127, 128 };

QDBusMessage methodCall(const AccessibleObject& object, const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(object.service, object.path, interface, method);
}

// Errors that come from the bus or the peer before the method ran.
bool methodDidNotRun(const QString& errorName)
{
    static const QStringList names { QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
        QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
        QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
        QStringLiteral("org.freedesktop.DBus.Error.AccessDenied") };
    return names.contains(errorName);
}

// Timeouts stand apart from other errors because send stops asking a peer after one.
bool isTimeout(const QString& errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

// Unpacks an array of (so) structures, a bus name and an object path each. A value of another
// shape gives an empty list.
std::vector<AccessibleObject> objectList(const QVariant& value)
{
    std::vector<AccessibleObject> objects;
    // A type that Qt does not convert by itself arrives as a QDBusArgument; anything else cannot
    // be the list.
    if (!value.canConvert<QDBusArgument>())
        return objects;
    const auto argument = value.value<QDBusArgument>();
    // Checked first because entering an array on an argument of another type is an error in the
    // demarshaller.
    if (argument.currentType() != QDBusArgument::ArrayType)
        return objects;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        // The fields have to be read in the order they were sent, and the structure closed before
        // the next element.
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        objects.push_back({ service, path.path() });
    }
    argument.endArray();
    return objects;
}

// One object reference, (so), as GetLink and GetObject answer; nothing for the null object.
std::optional<AccessibleObject> objectReference(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    // A peer says "no object" with the null path or an empty name, not with an error.
    if (service.isEmpty() || path.path().isEmpty() || path.path() == nullPath)
        return std::nullopt;
    return AccessibleObject { service, path.path() };
}

} // namespace

// The environment variable wins, so a given address needs no session bus. Otherwise the session
// bus is asked for it; an empty string means that no address was found.
QCoro::Task<QString> AccessibilityBus::address(std::chrono::milliseconds timeout)
{
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty())
        co_return fromEnvironment;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return QString();
    const QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusPendingCall pending = session.asyncCall(request, int(timeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return QString();
    co_return reply.arguments().constFirst().toString();
}

// Answers null when there is no address or the bus refuses the connection, so a caller that gets
// an object starts out connected.
QCoro::Task<std::unique_ptr<AccessibilityBus>> AccessibilityBus::connect(std::chrono::milliseconds callTimeout)
{
    const QString busAddress = co_await address(callTimeout);
    if (busAddress.isEmpty())
        co_return std::unique_ptr<AccessibilityBus>();
    // Qt keeps connections in a process-wide table by name, and connectToBus hands back the
    // existing one for a known name. The UUID gives this object a connection of its own, which its
    // destructor can close without cutting off another.
    const QString name = QStringLiteral("lectoria-a11y-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, name);
    if (!connection.isConnected()) {
        // The name is entered in Qt's table even when connecting fails, so it is taken out again.
        QDBusConnection::disconnectFromBus(name);
        co_return std::unique_ptr<AccessibilityBus>();
    }
    co_return std::unique_ptr<AccessibilityBus>(new AccessibilityBus(connection, name, callTimeout));
}

AccessibilityBus::AccessibilityBus(QDBusConnection connection, QString name, std::chrono::milliseconds callTimeout)
    : m_connection(std::move(connection))
    , m_name(std::move(name))
    , m_timeout(callTimeout)
{
}

AccessibilityBus::~AccessibilityBus()
{
    // Replacing the member drops this object's reference first; Qt closes the connection only once
    // no reference to it is left.
    m_connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(m_name);
}

// Nothing comes back when the message was not sent at all; an error from the peer is returned as a
// reply. doAction depends on that difference.
QCoro::Task<std::optional<QDBusMessage>> AccessibilityBus::send(QDBusMessage message)
{
    const QString peer = message.service();
    // A hung program costs one timeout, not one for each object: walking 50 of its objects in turn
    // would otherwise wait 50 times.
    if (m_unanswered.contains(peer) || !m_connection.isConnected())
        co_return std::nullopt;
    const QDBusPendingCall pending = m_connection.asyncCall(message, int(m_timeout.count()));
    QDBusMessage reply = co_await pending;
    // Other errors do not count against the peer, since they show that something answered.
    if (reply.type() == QDBusMessage::ErrorMessage && isTimeout(reply.errorName()))
        m_unanswered.insert(peer);
    co_return reply;
}

// Folds "not sent" and "error reply" into one empty result, for queries where the reason makes no
// difference. A reply without values still gives a list, an empty one.
QCoro::Task<std::optional<QList<QVariant>>> AccessibilityBus::call(QDBusMessage message)
{
    const std::optional<QDBusMessage> reply = co_await send(std::move(message));
    if (!reply || reply->type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return reply->arguments();
}

QCoro::Task<std::vector<AccessibleObject>> AccessibilityBus::applications()
{
    // The registry's root object has the running accessible applications as its children.
    const AccessibleObject root { QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/accessible/root") };
    const auto found = co_await children(root);
    // A failed query and a desktop without accessible applications look the same to the caller.
    co_return found.value_or(std::vector<AccessibleObject> {});
}

// Asks the bus daemon, not the program itself, so a program that hangs can still be matched to its
// process.
QCoro::Task<std::optional<qint64>> AccessibilityBus::processOf(const QString& service)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetConnectionUnixProcessID"));
    message << service;
    const auto arguments = co_await call(std::move(message));
    if (!arguments || arguments->isEmpty())
        co_return std::nullopt;
    bool ok = false;
    const qint64 pid = arguments->constFirst().toLongLong(&ok);
    // A process number is positive; zero or a failed conversion counts as no answer.
    if (!ok || pid <= 0)
        co_return std::nullopt;
    co_return pid;
}

QCoro::Task<std::optional<std::vector<AccessibleObject>>> AccessibilityBus::children(const AccessibleObject& object)
{
    QDBusMessage request = methodCall(object, accessibleInterface, QStringLiteral("GetChildren"));
    const auto arguments = co_await call(std::move(request));
    if (!arguments || arguments->isEmpty())
        co_return std::nullopt;
    // An empty list here means that the object answered without children, unlike the empty
    // optional above.
    co_return objectList(arguments->constFirst());
}

QCoro::Task<std::optional<quint32>> AccessibilityBus::role(const AccessibleObject& object)
{
    QDBusMessage request = methodCall(object, accessibleInterface, QStringLiteral("GetRole"));
    const auto arguments = co_await call(std::move(request));
    if (!arguments || arguments->isEmpty())
        co_return std::nullopt;
    bool ok = false;
    const uint value = arguments->constFirst().toUInt(&ok);
    // Without this check a value that is no number would pass as role 0.
    if (!ok)
        co_return std::nullopt;
    co_return value;
}

QCoro::Task<std::optional<AccessibleStates>> AccessibilityBus::states(const AccessibleObject& object)
{
    QDBusMessage request = methodCall(object, accessibleInterface, QStringLiteral("GetState"));
    const auto arguments = co_await call(std::move(request));
    if (!arguments || arguments->isEmpty())
        co_return std::nullopt;
    const auto words = qdbus_cast<QList<uint>>(arguments->constFirst());
    if (words.isEmpty())
        co_return std::nullopt;
    // The states are a bit set spread over two 32-bit words. value(1) gives 0 when the peer sent
    // only one, so the upper states read as unset.
    co_return AccessibleStates(words.value(0), words.value(1));
}

// Asks for the number of selections, then for each range by its index. The offsets count
// characters, with the end exclusive.
QCoro::Task<std::optional<std::vector<std::pair<int, int>>>> AccessibilityBus::selections(
    const AccessibleObject& object)
{
    QDBusMessage request = methodCall(object, textInterface, QStringLiteral("GetNSelections"));
    const auto count = co_await call(std::move(request));
    if (!count || count->isEmpty())
        co_return std::nullopt;
    const int selections = count->constFirst().toInt();
    std::vector<std::pair<int, int>> ranges;
    // A count of zero gives an empty list: the object has text, but nothing in it is selected.
    for (int i = 0; i < selections; ++i) {
        QDBusMessage rangeRequest = methodCall(object, textInterface, QStringLiteral("GetSelection"));
        rangeRequest << i;
        const auto range = co_await call(std::move(rangeRequest));
        // One missing range discards them all, so that part of a selection is not taken for the
        // whole.
        if (!range || range->size() < 2)
            co_return std::nullopt;
        ranges.emplace_back(range->at(0).toInt(), range->at(1).toInt());
    }
    co_return ranges;
}

// An end of -1 asks for the text up to its end, which embeddedText uses to read a whole object.
QCoro::Task<std::optional<QString>> AccessibilityBus::text(const AccessibleObject& object, int start, int end)
{
    QDBusMessage request = methodCall(object, textInterface, QStringLiteral("GetText"));
    request << start << end;
    const auto text = co_await call(std::move(request));
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return text->constFirst().toString();
}

// No answer to the selection query gives an empty optional, while an object with nothing selected
// gives an empty string. Several ranges are joined by line breaks.
QCoro::Task<std::optional<QString>> AccessibilityBus::selectedText(const AccessibleObject& object)
{
    const auto ranges = co_await selections(object);
    if (!ranges)
        co_return std::nullopt;
    // One budget for all ranges and everything nested in them, so a page full of embedded objects
    // cannot multiply the calls range by range.
    Resolution resolution;
    QStringList pieces;
    for (const auto& [start, end] : *ranges) {
        // A range without embedded objects needs nothing more: the text tells.
        const auto plain = co_await text(object, start, end);
        // Here a failed read ends the whole query; deeper down, in resolvedText, it costs only the
        // object concerned.
        if (!plain)
            co_return std::nullopt;
        if (!plain->contains(objectReplacement)) {
            pieces.append(*plain);
            continue;
        }
        // Reads the range a second time, now replacing each placeholder with the text of the
        // object behind it.
        const QString resolved = co_await resolvedText(object, start, end, resolution, 0);
        pieces.append(resolved);
    }
    co_return pieces.join(QLatin1Char('\n'));
}

// Walks the text character by character, copying ordinary ones and replacing each placeholder by
// its object's text. Blocks are set off by an empty line, inline objects run on. "Hi ", a block
// "Quote" and " end" become "Hi", "Quote" and "end", each a paragraph of its own.
QCoro::Task<QString> AccessibilityBus::resolvedText(
    const AccessibleObject& object, int start, int end, Resolution& resolution, int depth)
{
    const std::optional<QString> text = co_await this->text(object, start, end);
    if (!text)
        co_return QString();
    QString resolved;
    // A block just ended: what follows starts a paragraph of its own.
    bool afterBlock = false;
    // Trailing spaces and line breaks go first, so paragraphs are separated by exactly one empty
    // line whatever the source held. At the very start nothing is added.
    const auto startParagraph = [&resolved] {
        while (resolved.endsWith(u' ') || resolved.endsWith(u'\n'))
            resolved.chop(1);
        if (!resolved.isEmpty())
            resolved.append(QStringLiteral("\n\n"));
    };
    // Offsets on the bus count characters, not UTF-16 units.
    int offset = start;
    for (qsizetype index = 0; index < text->size(); ++offset) {
        // A surrogate pair is two units but one character. With an emoji before a placeholder and
        // start 0, the placeholder sits at index 2 while its offset on the bus is 1.
        const qsizetype length = text->at(index).isHighSurrogate() && index + 1 < text->size() ? 2 : 1;
        const QStringView character = QStringView(*text).mid(index, length);
        index += length;
        if (character != QStringView(&objectReplacement, 1)) {
            // White space right after a block is dropped; the first visible character opens the
            // new paragraph. White space that ends the text therefore leaves no empty paragraph
            // behind.
            if (afterBlock && !character.trimmed().isEmpty()) {
                startParagraph();
                afterBlock = false;
            }
            if (!afterBlock)
                resolved.append(character);
            continue;
        }
        // Past either limit the placeholder is left out and the surrounding text goes on. The
        // depth limit also ends a chain of objects that embed each other.
        if (depth >= maxEmbeddingDepth || resolution.objectsLeft <= 0)
            continue;
        // Taken before the lookup, so objects that fail to answer use up the budget too.
        --resolution.objectsLeft;
        const std::optional<AccessibleObject> embedded = co_await embeddedObject(object, offset);
        if (!embedded)
            continue;
        const QString inner = co_await embeddedText(*embedded, resolution, depth + 1);
        // An object without visible text, such as a picture, leaves no gap, and the layout
        // question is saved.
        if (inner.trimmed().isEmpty())
            continue;
        const bool block = co_await isShownAsBlock(*embedded);
        if (block) {
            // Two blocks in a row also pass here, so the second starts its own paragraph.
            startParagraph();
            resolved.append(inner.trimmed());
            afterBlock = true;
        } else {
            if (afterBlock) {
                startParagraph();
                afterBlock = false;
            }
            resolved.append(inner);
        }
    }
    co_return resolved;
}

// Calls resolvedText, which calls back here for objects further down; depth was already raised by
// the caller.
QCoro::Task<QString> AccessibilityBus::embeddedText(const AccessibleObject& object, Resolution& resolution, int depth)
{
    const auto ranges = co_await selections(object);
    // An object that does not answer for its text adds nothing.
    if (!ranges)
        co_return QString();
    // An object inside the selection reports its own part of it; one that reports none is whole in it.
    if (ranges->empty()) {
        const QString whole = co_await resolvedText(object, 0, -1, resolution, depth);
        co_return whole;
    }
    QStringList pieces;
    // Where the selection ends inside this object, only the selected part is read.
    for (const auto& [start, end] : *ranges) {
        const QString resolved = co_await resolvedText(object, start, end, resolution, depth);
        pieces.append(resolved);
    }
    co_return pieces.join(QLatin1Char('\n'));
}

// Finds the object behind the placeholder at a character offset. The route through the hypertext
// is exact and comes first; a gap at any of its steps falls through to counting children.
QCoro::Task<std::optional<AccessibleObject>> AccessibilityBus::embeddedObject(
    const AccessibleObject& object, int offset)
{
    QDBusMessage indexRequest = methodCall(object, hypertextInterface, QStringLiteral("GetLinkIndex"));
    indexRequest << offset;
    const auto index = co_await call(std::move(indexRequest));
    // A negative index means that there is no link at this offset.
    if (index && !index->isEmpty() && index->constFirst().toInt() >= 0) {
        QDBusMessage linkRequest = methodCall(object, hypertextInterface, QStringLiteral("GetLink"));
        linkRequest << index->constFirst().toInt();
        const auto link = co_await call(std::move(linkRequest));
        const std::optional<AccessibleObject> hyperlink
            = link && !link->isEmpty() ? objectReference(link->constFirst()) : std::nullopt;
        if (hyperlink) {
            QDBusMessage objectRequest = methodCall(*hyperlink, hyperlinkInterface, QStringLiteral("GetObject"));
            // A hyperlink can have several anchors; the first one is the embedded object.
            objectRequest << 0;
            const auto target = co_await call(std::move(objectRequest));
            if (const auto embedded
                = target && !target->isEmpty() ? objectReference(target->constFirst()) : std::nullopt)
                co_return embedded;
        }
    }
    // Without a hypertext, the embedded characters stand for the children in order.
    const std::optional<QString> before = co_await text(object, 0, offset);
    const auto children = co_await this->children(object);
    if (!before || !children)
        co_return std::nullopt;
    // In "a", placeholder, "b", placeholder, the one at offset 3 has one placeholder before it, so
    // it stands for the second child.
    const qsizetype rank = before->count(objectReplacement);
    // More placeholders than children means that the two do not correspond, so no object is named.
    if (rank >= qsizetype(children->size()))
        co_return std::nullopt;
    co_return (*children)[size_t(rank)];
}

QCoro::Task<bool> AccessibilityBus::isShownAsBlock(const AccessibleObject& object)
{
    // Browsers say how the page lays the element out.
    const auto attributes = co_await this->attributes(object);
    // The prefix also covers "inline-block" and "inline-flex"; values such as "block" or
    // "list-item" count as blocks.
    if (attributes && attributes->contains(QStringLiteral("display")))
        co_return !attributes->value(QStringLiteral("display")).startsWith(QLatin1String("inline"));
    const std::optional<quint32> role = co_await this->role(object);
    // An unknown role counts as a block, which keeps its text from running into the words around
    // it.
    co_return !role || !inlineRoles.contains(*role);
}

// The attributes arrive as a dictionary of strings; a reply of another kind gives no answer
// instead of an empty map.
QCoro::Task<std::optional<QMap<QString, QString>>> AccessibilityBus::attributes(const AccessibleObject& object)
{
    QDBusMessage request = methodCall(object, accessibleInterface, QStringLiteral("GetAttributes"));
    const auto arguments = co_await call(std::move(request));
    if (!arguments || arguments->isEmpty() || !arguments->constFirst().canConvert<QDBusArgument>())
        co_return std::nullopt;
    co_return qdbus_cast<QMap<QString, QString>>(arguments->constFirst().value<QDBusArgument>());
}

// The list keeps the peer's order, because a position in it is the index that doAction expects.
QCoro::Task<std::optional<std::vector<AccessibilityBus::Action>>> AccessibilityBus::actions(
    const AccessibleObject& object)
{
    QDBusMessage request = methodCall(object, actionInterface, QStringLiteral("GetActions"));
    const auto arguments = co_await call(std::move(request));
    if (!arguments || arguments->isEmpty() || !arguments->constFirst().canConvert<QDBusArgument>())
        co_return std::nullopt;
    std::vector<Action> actions;
    const auto argument = arguments->constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString name;
        QString description;
        QString keyBinding;
        argument.beginStructure();
        // The description is not kept, but it has to be read to reach the key binding after it.
        argument >> name >> description >> keyBinding;
        argument.endStructure();
        actions.push_back({ name, keyBinding });
    }
    argument.endArray();
    // Some toolkits leave the list's binding empty and answer only the single question.
    for (size_t i = 0; i < actions.size(); ++i) {
        if (!actions[i].keyBinding.isEmpty())
            continue;
        QDBusMessage bindingRequest = methodCall(object, actionInterface, QStringLiteral("GetKeyBinding"));
        bindingRequest << int(i);
        const auto binding = co_await call(std::move(bindingRequest));
        // If this question fails too, the action stays in the list with an empty binding.
        if (binding && !binding->isEmpty())
            actions[i].keyBinding = binding->constFirst().toString();
    }
    co_return actions;
}

// Uses send, not call, because the caller has to know whether the action may have happened. A
// failure that proves it did not run is told apart from one that leaves this open.
QCoro::Task<AccessibilityBus::ActionOutcome> AccessibilityBus::doAction(const AccessibleObject& object, int index)
{
    QDBusMessage request = methodCall(object, actionInterface, QStringLiteral("DoAction"));
    request << index;
    const std::optional<QDBusMessage> reply = co_await send(std::move(request));
    // The message did not leave this process, so nothing can have run.
    if (!reply)
        co_return ActionOutcome::notPerformed;
    if (reply->type() == QDBusMessage::ReplyMessage) {
        // The peer answers with a boolean; false, or a reply without a value, counts as not
        // performed.
        const bool done = !reply->arguments().isEmpty() && reply->arguments().constFirst().toBool();
        co_return done ? ActionOutcome::performed : ActionOutcome::notPerformed;
    }
    // After a timeout the program may still have acted, so "uncertain" warns the caller that
    // trying again could do it twice.
    co_return methodDidNotRun(reply->errorName()) ? ActionOutcome::notPerformed : ActionOutcome::uncertain;
}

// The name is a property, not a method, so it is read through the standard properties interface.
QCoro::Task<std::optional<QString>> AccessibilityBus::name(const AccessibleObject& object)
{
    QDBusMessage request = QDBusMessage::createMethodCall(
        object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    request << accessibleInterface << QStringLiteral("Name");
    const auto arguments = co_await call(std::move(request));
    if (!arguments || arguments->isEmpty())
        co_return std::nullopt;
    // Get wraps its result in a variant, which has to be opened before the type can be checked.
    const QVariant value = arguments->constFirst().value<QDBusVariant>().variant();
    // Keeps an object with an empty name apart from one whose answer was no string.
    if (value.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return value.toString();
}

// Tells the registry that someone listens for this event, since toolkits may send events only
// while there is a listener. It delivers nothing by itself: subscribe connects the slot.
QCoro::Task<bool> AccessibilityBus::registerEvent(const QString& event)
{
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("RegisterEvent"));
    request << event;
    const auto arguments = co_await call(std::move(request));
    // The reply carries no value that matters here; its arrival is the success.
    co_return arguments.has_value();
}

bool AccessibilityBus::subscribe(const QString& interface, const QString& member, QObject* receiver, const char* slot)
{
    // The empty service and path match signals from any program and any object. The slot is given
    // in the form that SLOT() produces.
    return m_connection.connect(QString(), QString(), interface, member, receiver, slot);
}

// The bus daemon reports here when a name gains or loses its owner, which is how a listener learns
// that a program joined or left the bus.
bool AccessibilityBus::subscribeToOwnerChanges(QObject* receiver, const char* slot)
{
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    return m_connection.connect(
        daemon, QStringLiteral("/org/freedesktop/DBus"), daemon, QStringLiteral("NameOwnerChanged"), receiver, slot);
}

} // namespace lectoria
