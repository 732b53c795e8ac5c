/*
 * Reads and writes the desktop's accessibility switch as a D-Bus property on the session bus,
 * through coroutines that suspend while a reply is on its way. No session bus, an error reply or a
 * reply without arguments all come back as false, so a caller cannot tell a desktop with
 * accessibility off from one that did not answer. The bus address is looked up only once the
 * switch has been read as on.
 */
#include "platform/a11y/AccessibilityStatus.h"

#include "platform/a11y/AccessibilityBus.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

namespace lectoria {

namespace {

const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString isEnabledProperty = QStringLiteral("IsEnabled");

} // namespace

QCoro::Task<bool> AccessibilityStatus::isTrusted(std::chrono::milliseconds timeout)
{
    // Both questions get the full timeout one after the other, so the whole wait can exceed it.
    if (!co_await isEnabled(timeout))
        co_return false;
    const QString address = co_await AccessibilityBus::address(timeout);
    co_return !address.isEmpty();
}

QCoro::Task<bool> AccessibilityStatus::isEnabled(std::chrono::milliseconds timeout)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return false;
    QDBusMessage request
        = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface, QStringLiteral("Get"));
    request << statusInterface << isEnabledProperty;
    const QDBusPendingCall pending = session.asyncCall(request, int(timeout.count()));
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    // The reply wraps the value in a D-Bus variant, which is unwrapped first. A value that is not
    // a bool counts as off instead of being converted.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    co_return value.typeId() == QMetaType::Bool&& value.toBool();
}

QCoro::Task<bool> AccessibilityStatus::setEnabled(bool enabled, std::chrono::milliseconds timeout)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return false;
    QDBusMessage request
        = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface, QStringLiteral("Set"));
    // The property interface takes the new value as a variant; a bare bool would give the call
    // another signature.
    request << statusInterface << isEnabledProperty << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusPendingCall pending = session.asyncCall(request, int(timeout.count()));
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace lectoria
