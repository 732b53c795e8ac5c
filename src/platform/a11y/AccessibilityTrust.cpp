/*
 * Answers whether the desktop's accessibility switch is on, and turns it on once the user has
 * agreed. The check blocks the calling thread until the reply or the timeout, while the request
 * suspends for the user's decision. Afterwards the request reads the switch again, so its answer
 * is the state found and not the outcome of the write.
 */
#include "platform/a11y/AccessibilityTrust.h"

#include "platform/a11y/AccessibilityStatus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace lectoria {

DesktopAccessibilityTrust::DesktopAccessibilityTrust(Consent consent)
    : m_consent(std::move(consent))
{
}

bool DesktopAccessibilityTrust::isTrusted()
{
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
        QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    request << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply
        = QDBusConnection::sessionBus().call(request, QDBus::Block, static_cast<int>(callTimeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

QCoro::Task<bool> DesktopAccessibilityTrust::requestTrust()
{
    if (isTrusted())
        co_return true;
    // Held here: the user may answer after this object has gone, which nothing below touches.
    const Consent consent = m_consent;
    const std::function<void()> granted = onGranted;
    if (!consent)
        co_return false;
    const bool agreed = co_await consent();
    if (agreed)
        co_await AccessibilityStatus::setEnabled(true, callTimeout);
    // Read even after a no: the switch may have been turned on elsewhere while the question was
    // open, and then `granted` runs as well.
    const bool enabled = co_await AccessibilityStatus::isEnabled(callTimeout);
    if (enabled && granted)
        granted();
    co_return enabled;
}

} // namespace lectoria
