#include "platform/a11y/AccessibilityTrust.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace lectoria {

namespace {

QDBusMessage statusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

} // namespace

bool DesktopAccessibilityTrust::isTrusted()
{
    QDBusMessage request = statusCall(QStringLiteral("Get"));
    request << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply
        = QDBusConnection::sessionBus().call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool DesktopAccessibilityTrust::requestTrust()
{
    if (isTrusted())
        return true;
    QDBusMessage request = statusCall(QStringLiteral("Set"));
    request << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
    return isTrusted();
}

} // namespace lectoria
