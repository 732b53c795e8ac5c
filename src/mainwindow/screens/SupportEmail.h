#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace lectoria {

class MailComposer;

inline const QString kSupportEmailSubject = QStringLiteral("Lectoria for Linux");

// The message as typed, then the footer: "\n\n—\nLectoria <version or Unknown> · <system>".
QString supportEmailBody(const QString& message, const std::optional<QString>& version, const QString& system);
// "mailto:<address>?subject=…&body=…": subject first, every character outside the unreserved set
// percent-encoded (so `+`, line breaks and the footer's punctuation survive any handler).
QUrl supportMailtoURL(const QString& address, const QString& subject, const QString& body);
// The support address of the build settings.
QString supportAddress();

// Drafts the support mail: to the mail application with the attachments when a composer takes
// it, else as a `mailto:` link with the attachments revealed in the file manager. True when the
// draft reached an application.
QCoro::Task<bool> composeSupportEmail(
    QString message, QStringList attachments, MailComposer& mail, QString address = {});

} // namespace lectoria
