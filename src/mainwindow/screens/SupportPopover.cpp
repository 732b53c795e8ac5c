/*
 * Shows the support form and carries one draft at a time from the button press to its result. A
 * press copies the message and the switch into a coroutine, which may first wait for a report,
 * then hands everything to composeSupportEmail. The coroutine can outlive the widget, so it works
 * on local copies and touches members again only after checking that the form still exists. The
 * diagnostics switch and the stored preference are kept equal in both directions.
 */
#include "mainwindow/screens/SupportPopover.h"

#include "base/async/Coroutines.h"
#include "mainwindow/screens/ScreenParts.h"
#include "mainwindow/screens/SupportEmail.h"
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/Switch.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace lectoria {

SupportPopover::SupportPopover(Preferences& preferences, MailComposer& mail, ReportMaker makeReport,
    std::function<void()> onDrafted, QWidget* parent, const QString& address)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_mail(mail)
    , m_makeReport(std::move(makeReport))
    , m_onDrafted(std::move(onDrafted))
    , m_address(address.isEmpty() ? supportAddress() : address)
{
    setFixedWidth(kWidth);
    // A plain child widget does not fill its own background, so without this the white Window
    // colour would not be painted.
    setAutoFillBackground(true);
    QPalette page = Palette::qtPalette(ColorScheme::light);
    page.setColor(QPalette::Window, Palette::white());
    page.setColor(QPalette::WindowText, Palette::ink());
    setPalette(page);
    setAccessibleName(tr("Support"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(new MonoLabel(tr("Support"), Palette::secondaryInk()));
    column->addSpacing(8);
    column->addWidget(textLabel(
        tr("How can we help?"), UiFont::tracked(UiFont::system(22, FontWeight::light), -0.4), Palette::ink(), true));
    column->addSpacing(6);
    column->addWidget(textLabel(tr("Your message opens as an email to ") + m_address + tr(", ready for you to send."),
        UiFont::system(12), Palette::secondaryInk(), true));
    column->addSpacing(16);
    m_editor = namedTextEditor(tr("Tell us what happened…"), 120, tr("Message"));
    column->addWidget(m_editor);

    column->addSpacing(14);
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(10);
    m_toggle = new Switch(tr("Include diagnostics"), ControlSize::small);
    // Set before the toggled connection exists, so showing the stored value does not write it
    // back.
    m_toggle->setChecked(m_preferences.value(Preferences::supportIncludesDiagnostics));
    toggleRow->addWidget(m_toggle, 0, Qt::AlignTop);
    auto* toggleLabel = new QVBoxLayout;
    toggleLabel->setSpacing(2);
    toggleLabel->addWidget(textLabel(tr("Include diagnostics"), UiFont::system(13), Palette::ink(), false));
    toggleLabel->addWidget(
        textLabel(tr("Anonymous failure and crash reports from this computer, with nothing you've read."),
            UiFont::system(11), Palette::secondaryInk(), true));
    toggleRow->addLayout(toggleLabel, 1);
    column->addLayout(toggleRow);
    connect(m_toggle, &QAbstractButton::toggled, this,
        [this](bool on) { m_preferences.setValue(Preferences::supportIncludesDiagnostics, on); });
    // Follows a change made elsewhere. The two connections do not chase each other, because
    // setChecked emits toggled only when the state really changes.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(Preferences::supportIncludesDiagnostics.name))
            m_toggle->setChecked(m_preferences.value(Preferences::supportIncludesDiagnostics));
    });

    // Starts empty and hidden; a draft that no application takes fills and shows it.
    m_failure = textLabel(QString(), UiFont::system(12), Palette::warning(), true);
    m_failure->hide();
    column->addSpacing(10);
    column->addWidget(m_failure);

    column->addSpacing(8);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_contact = new InkButton(tr("Contact support"), InkButtonStyle { InkButtonSize::regular });
    m_contact->setAccessibleName(tr("Contact support"));
    m_contact->setToolTip(tr("Contact support (Ctrl+Return)"));
    connect(m_contact, &QPushButton::clicked, this, &SupportPopover::contactSupport);
    buttonRow->addWidget(m_contact);
    column->addLayout(buttonRow);

    addSubmitShortcuts(this, m_contact);
}

QString SupportPopover::failureText() const
{
    // isHidden looks at the label's own flag, not at its parents, so the text is reported even
    // while the popover itself is not on screen. isVisible would be false then.
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void SupportPopover::contactSupport()
{
    // A disabled button stops clicks, but this method is public and can be called directly; the
    // flag keeps a second draft from starting beside the first.
    if (m_isDrafting)
        return;
    setDrafting(true);
    // The old failure goes away before the new attempt, so a line that is visible belongs to the
    // latest press.
    m_failure->hide();
    m_failure->clear();
    // The values of this press; later edits belong to the next draft.
    detach(draft(m_editor->text(), m_toggle->isChecked()), this);
}

QCoro::Task<void> SupportPopover::draft(QString message, bool includesDiagnostics)
{
    // Becomes null when the widget is destroyed during one of the waits below.
    QPointer<SupportPopover> self(this);
    // Closing the popover deletes the form; the mail the user asked for goes out all the same.
    MailComposer& mail = m_mail;
    // Copied into the coroutine's frame along with the report maker, since the members die with
    // the widget. The composer is held by reference and has to outlive the draft.
    const QString address = m_address;
    const ReportMaker makeReport = m_makeReport;
    QStringList attachments;
    if (includesDiagnostics && makeReport) {
        try {
            attachments.append(co_await makeReport());
        } catch (...) {
            // Without a report the mail goes without an attachment.
        }
    }
    const bool handedOver = co_await composeSupportEmail(message, attachments, mail, address);
    // With the form gone there is nothing left to update, and reading a member would touch freed
    // memory.
    if (!self)
        co_return;
    // Comes before the signals and the callback, so a listener finds the form ready for another
    // press.
    setDrafting(false);
    if (handedOver) {
        // Emptied only after a successful handover; the failure path below leaves the text alone.
        m_editor->setText(QString());
        Q_EMIT draftFinished(true);
        if (m_onDrafted)
            m_onDrafted();
        co_return;
    }
    // Nothing took the draft: the message stays for another try or to be copied.
    m_failure->setText(tr("No mail application opened the message. You can send it to %1 yourself.").arg(address));
    m_failure->show();
    Q_EMIT draftFinished(false);
}

// The flag and the button change together here, so isDrafting and the button's state cannot
// disagree.
void SupportPopover::setDrafting(bool drafting)
{
    m_isDrafting = drafting;
    m_contact->setEnabled(!drafting);
}

} // namespace lectoria
