#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace lectoria {

class EditorialTextEditor;
class InkButton;
class MailComposer;
class Preferences;
class Switch;

// The support form the rail's "Support" button opens: a message, "Include diagnostics" (a stored
// preference) and "Contact support" (Ctrl+Return), which drafts a mail to the support address in
// the user's mail application. After a draft that reached an application the message is emptied
// and `onDrafted` runs (the owner closes the popover); when nothing took the draft, both stay and
// the form says so.
class SupportPopover : public QWidget {
    Q_OBJECT
public:
    // Writes the support report and answers its path; throws when it cannot.
    using ReportMaker = std::function<QCoro::Task<QString>()>;

    SupportPopover(Preferences& preferences, MailComposer& mail, ReportMaker makeReport,
        std::function<void()> onDrafted, QWidget* parent = nullptr, const QString& address = {});

    static constexpr int kWidth = 340;

    EditorialTextEditor* editor() const { return m_editor; }
    Switch* diagnosticsToggle() const { return m_toggle; }
    InkButton* contactButton() const { return m_contact; }
    bool isDrafting() const { return m_isDrafting; }
    // The line shown when the last draft reached no application; empty otherwise.
    QString failureText() const;

    void contactSupport();

Q_SIGNALS:
    // The draft of a press of "Contact support" was handed over (or refused); for tests and the owner.
    void draftFinished(bool handedOver);

private:
    QCoro::Task<void> draft(QString message, bool includesDiagnostics);
    void setDrafting(bool drafting);

    Preferences& m_preferences;
    MailComposer& m_mail;
    ReportMaker m_makeReport;
    std::function<void()> m_onDrafted;
    QString m_address;
    EditorialTextEditor* m_editor = nullptr;
    Switch* m_toggle = nullptr;
    InkButton* m_contact = nullptr;
    QLabel* m_failure = nullptr;
    bool m_isDrafting = false;
};

} // namespace lectoria
