#include "app/ReadWithLectoriaService.h"

#include "app/AppState.h"
#include "app/SelectionCaptureFlow.h"
#include "app/WindowManager.h"
#include "base/async/Coroutines.h"
#include "capture/ReadSelectionService.h"
#include "capturetypes/CapturedTextNormalization.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>

namespace lectoria {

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

std::optional<QString> ReadWithLectoriaService::readSelectedText(const QString& text)
{
    const QString trimmed = capturedtext::trimmedWhiteSpaceAndLineBreaks(text).toString();
    if (trimmed.isEmpty())
        return ReadSelectionService::noTextMessage;
    if (!m_appState || !m_windowManager)
        return std::nullopt;

    TextCaptureRequest request;
    request.source = TextCaptureRequest::Source::selectedText;
    // This application is not left out here: the entry may be used from its own windows.
    WorkspaceMonitor* workspace = m_windowManager->workspace();
    if (const std::optional<RunningApplication> frontmost
        = workspace ? workspace->frontmostApplication() : std::nullopt) {
        request.title = frontmost->localizedName;
        request.sourceAppBundleID = frontmost->bundleIdentifier;
    }
    request.text = trimmed;
    request.createdAt = QDateTime::currentDateTimeUtc();
    // Started after the caller has been answered.
    QMetaObject::invokeMethod(
        this,
        [this, request = std::move(request)]() mutable {
            if (m_appState && m_windowManager)
                detach(readServiceRequest(std::move(request), *m_appState, *m_windowManager), m_appState.data());
        },
        Qt::QueuedConnection);
    return std::nullopt;
}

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
    if (message.signature() != QLatin1String("s")) {
        connection.send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("%1 takes one text.").arg(ReadSelectionService::methodName)));
        return true;
    }
    const std::optional<QString> refusal = readSelectedText(message.arguments().constFirst().toString());
    connection.send(
        refusal ? message.createErrorReply(ReadSelectionService::noTextErrorName(), *refusal) : message.createReply());
    return true;
}

} // namespace lectoria
