#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace lectoria {

// A message for the user to send from their own mail application.
struct MailDraft {
    QString recipient;
    QString subject;
    QString body;
    QStringList attachments; // local file paths
};

// The desktop's ways of handing mail over: a composer that takes attachments, a `mailto:` handler,
// and the file manager to show a file the user attaches by hand. Tests record the calls.
class MailComposer {
public:
    virtual ~MailComposer() = default;
    // Opens a new message in the user's mail application; false when no composer is there or it
    // refused the draft.
    virtual QCoro::Task<bool> compose(MailDraft draft) = 0;
    // Hands a `mailto:` link to its handler; false when none takes it.
    virtual bool openMailtoURL(const QUrl& url) = 0;
    // Shows the files selected in the file manager.
    virtual void revealFiles(const QStringList& paths) = 0;
};

// `xdg-email` found on the PATH, QDesktopServices for the link, and the file manager's
// org.freedesktop.FileManager1 interface on the session bus (else the folder opened).
class DesktopMailComposer final : public MailComposer {
public:
    QCoro::Task<bool> compose(MailDraft draft) override;
    bool openMailtoURL(const QUrl& url) override;
    void revealFiles(const QStringList& paths) override;

    // The arguments `xdg-email` gets for `draft`: no part of the draft can be taken for an option.
    static QStringList xdgEmailArguments(const MailDraft& draft);
};

} // namespace lectoria
