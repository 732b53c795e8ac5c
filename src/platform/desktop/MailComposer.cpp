#include "platform/desktop/MailComposer.h"

#include <QCoroProcess>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lectoria {

QStringList DesktopMailComposer::xdgEmailArguments(const MailDraft& draft)
{
    // xdg-email reads any argument that begins with "-" as an option and knows no "--" to end them;
    // it also answers "--help" wherever that stands. So whatever is worded goes inside one
    // percent-encoded mailto: link, and the attachments follow as absolute paths.
    QByteArray link = "mailto:" + QUrl::toPercentEncoding(draft.recipient, "@");
    QByteArrayList fields;
    if (!draft.subject.isEmpty())
        fields << "subject=" + QUrl::toPercentEncoding(draft.subject);
    if (!draft.body.isEmpty())
        fields << "body=" + QUrl::toPercentEncoding(draft.body);
    if (!fields.isEmpty())
        link += '?' + fields.join('&');
    // Paths in UTF-8 as they are, not converted from the locale's character set.
    QStringList arguments { QStringLiteral("--utf8"), QString::fromLatin1(link) };
    for (const QString& path : draft.attachments)
        arguments << QStringLiteral("--attach") << QFileInfo(path).absoluteFilePath();
    return arguments;
}

QCoro::Task<bool> DesktopMailComposer::compose(MailDraft draft)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        co_return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(xdgEmailArguments(draft));
    auto coProcess = qCoro(process);
    if (!co_await coProcess.start())
        co_return false;
    // xdg-email hands the message over and ends; a mail application that takes long to start
    // keeps the button disabled meanwhile.
    if (!co_await coProcess.waitForFinished(std::chrono::seconds(60)))
        co_return false;
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

bool DesktopMailComposer::openMailtoURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void DesktopMailComposer::revealFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString& path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << uris << QString();
    // Without a file manager on the bus, the folder opens instead.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath());
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* self) {
        if (self->isError())
            QDesktopServices::openUrl(folder);
        self->deleteLater();
    });
}

} // namespace lectoria
