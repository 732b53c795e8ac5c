/*
 * Answers two D-Bus calls, one that turns a given text into a reading and one that starts a
 * selection capture. handleMessage sorts calls by interface and member. A text passes through
 * answer to readSelectedText and is replied to when that coroutine has finished; a capture is
 * replied to first and run from the event loop afterwards. Objects may be destroyed while a
 * coroutine is suspended, so readSelectedText watches them through QPointer and checks again after
 * a wait.
 */
#include "app/ReadWithLectoriaService.h"

#include "app/AppState.h"
#include "app/SelectionCaptureFlow.h"
#include "app/WindowManager.h"
#include "base/async/Concurrent.h"
#include "base/async/Coroutines.h"
#include "capture/ReadSelectionService.h"
#include "capturetypes/CapturedTextNormalization.h"
#include "documents/PagedDocument.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>

namespace lectoria {

const qsizetype ReadWithLectoriaService::maximumTextLength = PagedDocument::maximumTextLength;

ReadWithLectoriaService::ReadWithLectoriaService(AppState& appState, WindowManager& windowManager, QObject* parent)
    : QDBusVirtualObject(parent)
    , m_appState(&appState)
    , m_windowManager(&windowManager)
{
}

ReadWithLectoriaService::~ReadWithLectoriaService()
{
    if (!m_connection)
        return;
    m_connection->unregisterService(m_service);
    m_connection->unregisterObject(ReadSelectionService::objectPath());
}

bool ReadWithLectoriaService::registerServicesProvider(QDBusConnection connection, const QString& service)
{
    if (m_connection || !connection.isConnected())
        return false;
    const QString name = service.isEmpty() ? ReadSelectionService::serviceName() : service;
    // The object goes first so that whoever sees the name on the bus also finds the object behind
    // it; if the name is refused, the object is withdrawn again.
    if (!connection.registerVirtualObject(ReadSelectionService::objectPath(), this))
        return false;
    if (!connection.registerService(name)) {
        connection.unregisterObject(ReadSelectionService::objectPath());
        return false;
    }
    m_connection = connection;
    m_service = name;
    return true;
}

QCoro::Task<std::optional<ReadWithLectoriaService::Refusal>> ReadWithLectoriaService::readSelectedText(QString text)
{
    // Judged by its length alone, before any work on it.
    if (text.size() > maximumTextLength)
        co_return Refusal { ReadSelectionService::tooLongErrorName(),
            ReadSelectionService::tooLongMessage(maximumTextLength) };

    TextCaptureRequest request;
    request.source = TextCaptureRequest::Source::selectedText;
    // The application in front when the request came. This application is not left out here: the
    // entry may be used from its own windows.
    WorkspaceMonitor* workspace = m_windowManager ? m_windowManager->workspace() : nullptr;
    // Taken before the first co_await, since another application may be in front by the time
    // trimming ends.
    if (const std::optional<RunningApplication> frontmost
        = workspace ? workspace->frontmostApplication() : std::nullopt) {
        request.title = frontmost->localizedName;
        request.sourceAppBundleID = frontmost->bundleIdentifier;
    }
    request.createdAt = QDateTime::currentDateTimeUtc();

    // Megabytes of white space take a while to look through.
    const QPointer<ReadWithLectoriaService> self(this);
    // The worker owns the text through its capture and touches no member. "  hi " has 5 units and
    // trims to 2, so a new string is made; "hi" comes back as it is, without copying its
    // characters.
    QCoro::Task<QString> trimming = runConcurrently([text = std::move(text)] {
        const QStringView trimmed = capturedtext::trimmedWhiteSpaceAndLineBreaks(text);
        return trimmed.size() == text.size() ? text : trimmed.toString();
    });
    request.text = co_await std::move(trimming);
    if (request.text.isEmpty())
        co_return Refusal { ReadSelectionService::noTextErrorName(), ReadSelectionService::noTextMessage };
    // `self` is tested first: if this object went during the trimming, reading m_appState would
    // touch freed memory.
    if (!self || !m_appState || !m_windowManager)
        co_return std::nullopt;

    // The caller is answered once the reading is kept: a library that cannot keep it (a full disk)
    // is a failure the caller hears of, as the user does.
    const QPointer<AppState> appState = m_appState;
    QCoro::Task<std::optional<LibraryItem>> reading
        = readServiceRequest(std::move(request), *m_appState, *m_windowManager);
    const std::optional<LibraryItem> item = co_await std::move(reading);
    // Uses the local `appState`, not the member, because this object may have gone during the
    // second wait.
    if (!item && appState)
        co_return Refusal { ReadSelectionService::notKeptErrorName(),
            appState->lastErrorMessage().value_or(QString()) };
    co_return std::nullopt;
}

// Both parameters are copies kept in the coroutine frame, as the references handleMessage received
// end with its call. constFirst needs an argument to exist, which the signature check there
// ensures.
QCoro::Task<void> ReadWithLectoriaService::answer(QDBusMessage message, QDBusConnection connection)
{
    QCoro::Task<std::optional<Refusal>> reading = readSelectedText(message.arguments().constFirst().toString());
    const std::optional<Refusal> refusal = co_await std::move(reading);
    connection.send(refusal ? message.createErrorReply(refusal->errorName, refusal->message) : message.createReply());
}

// Written by hand, so it has to change together with the members and signatures handleMessage
// accepts.
QString ReadWithLectoriaService::introspect(const QString&) const
{
    return QStringLiteral("<interface name=\"%1\">"
                          "<method name=\"%2\"><arg name=\"text\" type=\"s\" direction=\"in\"/></method>"
                          "<method name=\"%3\"/>"
                          "</interface>")
        .arg(ReadSelectionService::interfaceName(), ReadSelectionService::methodName,
            ReadSelectionService::captureMethodName);
}

bool ReadWithLectoriaService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // D-Bus lets a caller omit the interface; the member name alone then decides.
    const bool ourInterface
        = message.interface().isEmpty() || message.interface() == ReadSelectionService::interfaceName();
    if (ourInterface && message.member() == ReadSelectionService::captureMethodName) {
        connection.send(message.createReply());
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const std::function<void()> capture = onCaptureSelection)
                    capture();
            },
            Qt::QueuedConnection);
        return true;
    }
    if (!ourInterface || message.member() != ReadSelectionService::methodName)
        return false;
    // Exactly one string is accepted. The branch returns true because its error reply is already
    // sent; false would tell Qt the call was not handled.
    if (message.signature() != QLatin1String("s")) {
        connection.send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("%1 takes one text.").arg(ReadSelectionService::methodName)));
        return true;
    }
    detach(answer(message, connection), this);
    return true;
}

} // namespace lectoria
