/*
 * Picks what to hand to the running instance, sends it as one blocking D-Bus call and turns the
 * reply into an exit status. Both kinds of call go through one helper, whose result is inverted
 * from the usual: an empty optional means success, a string is the message to print.
 */
#include "capture/ReadSelectionClient.h"

#include "capture/ReadSelectionService.h"
#include "platform/WaylandSession.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11SelectionReader.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria {

namespace {

// Piped or redirected from a file; a terminal or /dev/null (a desktop launch) is no input.
bool standardInputHoldsText()
{
    // If fstat fails, for instance on a closed descriptor, there is no input, and the selection is
    // used instead.
    struct stat status { };
    if (fstat(STDIN_FILENO, &status) != 0)
        return false;
    return S_ISFIFO(status.st_mode) || S_ISREG(status.st_mode) || S_ISSOCK(status.st_mode);
}

std::optional<QString> primarySelection()
{
    // Declared before the reader, which is built on it, so that it is destroyed after it.
    const std::unique_ptr<X11Connection> connection = X11Connection::open();
    if (!connection)
        return std::nullopt;
    X11SelectionReader reader(*connection, std::chrono::seconds(2));
    return reader.readText(connection->atom("PRIMARY"));
}

} // namespace

std::optional<QString> ReadSelectionClient::textToSend()
{
    if (standardInputHoldsText()) {
        QFile input;
        if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
            return std::nullopt;
        // On a pipe this returns only once the writing end is closed; the bytes are taken as
        // UTF-8.
        return QString::fromUtf8(input.readAll());
    }
    return primarySelection();
}

namespace {

std::optional<QString> callLectoria(
    const QString& method, const QList<QVariant>& arguments, const QString& service, std::chrono::milliseconds timeout)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return QStringLiteral("Lectoria is not running.");
    QDBusMessage call
        = QDBusMessage::createMethodCall(service.isEmpty() ? ReadSelectionService::serviceName() : service,
            ReadSelectionService::objectPath(), ReadSelectionService::interfaceName(), method);
    call.setArguments(arguments);
    // Not started for this: the running instance reads it, or nobody does.
    call.setAutoStartService(false);
    // Blocks the calling thread until a reply or the timeout, 25000 ms by default. A timeout comes
    // back as an error message too and ends in the general text below.
    const QDBusMessage reply = session.call(call, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QString error = reply.errorName();
    // These refusals carry a message already worded for the user, so it is passed on unchanged.
    if (error == ReadSelectionService::noTextErrorName() || error == ReadSelectionService::tooLongErrorName()
        || error == ReadSelectionService::notKeptErrorName())
        return reply.errorMessage();
    // With auto-start off, the bus itself answers this way when nobody owns the name.
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("Lectoria is not running.");
    return QStringLiteral("Lectoria did not take the text: %1").arg(reply.errorMessage());
}

} // namespace

std::optional<QString> ReadSelectionClient::send(
    const QString& text, const QString& service, std::chrono::milliseconds timeout)
{
    return callLectoria(ReadSelectionService::methodName, { text }, service, timeout);
}

std::optional<QString> ReadSelectionClient::requestCapture(const QString& service, std::chrono::milliseconds timeout)
{
    return callLectoria(ReadSelectionService::captureMethodName, {}, service, timeout);
}

int ReadSelectionClient::run(const QString& service)
{
    // Piped input wins even on Wayland. Text that could not be had is sent as an empty string, so
    // the user sees the running instance's refusal instead of silence.
    const std::optional<QString> message = !standardInputHoldsText() && WaylandSession::isActive()
        ? requestCapture(service)
        : send(textToSend().value_or(QString()), service);
    if (!message)
        return 0;
    std::fprintf(stderr, "%s\n", qUtf8Printable(*message));
    return 1;
}

} // namespace lectoria
