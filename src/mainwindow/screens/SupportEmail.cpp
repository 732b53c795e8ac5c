/*
 * Puts together the support mail and finds a program to take it. The same address, subject and
 * body go to the mail composer first and, if it declines, into a mailto link, so the draft reads
 * alike either way. Address, text and system name are plain values passed through the small
 * helpers, which keep no state.
 */
#include "mainwindow/screens/SupportEmail.h"

#include "BuildConfig.h"
#include "app/Diagnostics.h"
#include "platform/desktop/MailComposer.h"

#include <QSysInfo>

namespace lectoria {

QString supportEmailBody(const QString& message, const std::optional<QString>& version, const QString& system)
{
    return message + QStringLiteral("\n\n\u2014\nLectoria ") + version.value_or(QStringLiteral("Unknown"))
        + QStringLiteral(" \u00B7 ") + system;
}

QUrl supportMailtoURL(const QString& address, const QString& subject, const QString& body)
{
    // The "@" stays readable, while "&" in a message becomes "%26", so "a & b" is carried as
    // "a%20%26%20b" and cannot end the body field early.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@")
        + "?subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    // The bytes are already encoded; fromEncoded keeps the escapes instead of encoding them a
    // second time.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString supportAddress()
{
    return QString::fromUtf8(BuildConfig::supportAddress);
}

QCoro::Task<bool> composeSupportEmail(QString message, QStringList attachments, MailComposer& mail, QString address)
{
    if (address.isEmpty())
        address = supportAddress();
    const QString body = supportEmailBody(message, appVersionString(), QSysInfo::prettyProductName());
    // A named draft: a temporary inside co_await is destroyed twice by some compilers.
    const MailDraft draft { address, kSupportEmailSubject, body, attachments };
    const bool composed = co_await mail.compose(draft);
    if (composed)
        co_return true;
    const QUrl link = supportMailtoURL(address, kSupportEmailSubject, body);
    const bool opened = link.isValid() && mail.openMailtoURL(link);
    // A link carries no attachment: the user attaches the report by hand.
    if (!attachments.isEmpty())
        mail.revealFiles(attachments);
    co_return opened;
}

} // namespace lectoria
