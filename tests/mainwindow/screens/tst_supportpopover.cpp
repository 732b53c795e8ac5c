/*
 * Checks how a support message gets from the popover's form to a mail application. Most tests
 * press the contact button of a popover built on a recording composer and a controllable report
 * maker, wait for the outcome, then read what was handed over. A draft goes to the composer first,
 * then to a mailto link with the report revealed beside it, and if both refuse, the form keeps the
 * message and shows a failure line. Other tests check the text and link builders alone, and the
 * last runs the real desktop composer against a fake file manager on the session bus.
 */
#include "TaskRunner.h"

#include "mainwindow/screens/SupportEmail.h"
#include "mainwindow/screens/SupportPopover.h"
#include "platform/desktop/MailComposer.h"
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/Switch.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lectoria;

namespace {

// Records every hand-over; each way can be made to refuse.
class RecordingMailComposer final : public MailComposer {
public:
    // Records the draft before answering, so a refused draft is in the list too. Answering false
    // is what sends the caller on to the mailto link.
    QCoro::Task<bool> compose(MailDraft draft) override
    {
        drafts.append(draft);
        co_return composerTakes;
    }
    bool openMailtoURL(const QUrl& url) override
    {
        links.append(url);
        return linkHandled;
    }
    // Adds one entry per call, so the list's size counts the calls and each entry holds that
    // call's paths.
    void revealFiles(const QStringList& paths) override { revealed.append(paths); }

    // Both ways succeed unless a test turns them off before pressing the button.
    bool composerTakes = true;
    bool linkHandled = true;
    QList<MailDraft> drafts;
    QList<QUrl> links;
    QList<QStringList> revealed;
};

// A report maker that counts its calls and, when held, answers only on `release()`.
class ReportGate : public QObject {
    Q_OBJECT
public:
    // The coroutine reaches the gate through the closure's captured `this`, which lives in the
    // closure and not in the coroutine's frame. Both the returned closure and the gate must
    // therefore outlive a report still being made.
    SupportPopover::ReportMaker maker()
    {
        return [this]() -> QCoro::Task<QString> {
            // Counted before the wait, so a held report already shows as one call.
            ++calls;
            // `release()` wakes only a call that is already waiting here; a signal emitted earlier
            // is not remembered.
            if (held)
                co_await qCoro(this, &ReportGate::released);
            // Checked after the wait, so a held report can fail as well.
            if (fails)
                throw std::runtime_error("no report");
            co_return QString(path);
        };
    }
    void release() { Q_EMIT released(); }

    int calls = 0;
    bool held = false;
    bool fails = false;
    QString path = QStringLiteral("/tmp/support/Lectoria Diagnostics.json");

Q_SIGNALS:
    void released();
};

struct PopoverFixture {
    // The callback counts finished drafts in `drafted`, and the address given last is the one the
    // tests expect in texts, drafts and links.
    PopoverFixture()
        : preferences(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat))
        , popover(
              preferences, mail, gate.maker(), [this] { ++drafted; }, nullptr, QStringLiteral("help@lectoria.example"))
    {
        popover.show();
    }
    void press() { popover.contactButton()->click(); }

    // The order of the members matters: the settings file lies in `dir`, and the popover uses the
    // preferences, composer and gate. Being last, the popover is built after them and destroyed
    // before them.
    QTemporaryDir dir;
    Preferences preferences;
    RecordingMailComposer mail;
    ReportGate gate;
    int drafted = 0;
    SupportPopover popover;
};

// Keeps the URLs QDesktopServices hands to the "mailto" handler.
class MailtoRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Must stay a slot with this name and a QUrl argument, since `setUrlHandler` calls it by name.
    void open(const QUrl& url) { urls.append(url); }
};

// A file manager on the session bus that records ShowItems.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public Q_SLOTS:
    // Exported over D-Bus under the interface named above, so its name and argument types must
    // match what callers send. The second argument, the startup id, is not used.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

} // namespace

class SupportPopoverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void body_data();
    void body();
    void mailtoURLIsExactAndEncoded();
    void formTextsAndToggle();
    void diagnosticsDecideTheAttachment_data();
    void diagnosticsDecideTheAttachment();
    void mailtoFallbackRevealsTheReport();
    void nothingTakesTheDraftKeepsMessageAndPopover();
    void ctrlReturnTwiceDraftsOnce();
    void closingWhileTheReportIsMadeStillSendsTheMail();
    void withoutXdgEmailTheLinkOpensAndTheReportIsShown();
};

// Each row gives a message, an optional version and the full expected body: the message, a blank
// line, a dash on its own line, then version and system.
void SupportPopoverTest::body_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<QString>("expected");
    QTest::newRow("versioned") << QStringLiteral("It stops.") << std::optional<QString>(QStringLiteral("1.2 (34)"))
                               << QStringLiteral("It stops.\n\n\u2014\nLectoria 1.2 (34) \u00B7 Debian 12");
    // An empty message still gets the blank line and the signature, and a missing version reads
    // "Unknown".
    QTest::newRow("no version") << QString() << std::optional<QString>()
                                << QStringLiteral("\n\n\u2014\nLectoria Unknown \u00B7 Debian 12");
    // Spaces and line breaks around the message are kept, not trimmed.
    QTest::newRow("kept as typed") << QStringLiteral("  a\n b  ") << std::optional<QString>(QStringLiteral("2"))
                                   << QStringLiteral("  a\n b  \n\n\u2014\nLectoria 2 \u00B7 Debian 12");
}

void SupportPopoverTest::body()
{
    QFETCH(QString, message);
    QFETCH(std::optional<QString>, version);
    QFETCH(QString, expected);
    QCOMPARE(supportEmailBody(message, version, QStringLiteral("Debian 12")), expected);
}

void SupportPopoverTest::mailtoURLIsExactAndEncoded()
{
    // The body holds the characters that would change a link's meaning: a bare "&" or "=" would be
    // read as query syntax, and a "+" as a space by some mail programs. So "1+1 & x=y" must become
    // "1%2B1%20%26%20x%3Dy".
    const QUrl url = supportMailtoURL(QStringLiteral("help@lectoria.example"), kSupportEmailSubject,
        QStringLiteral("1+1 & x=y\n\n\u2014\nLectoria 1.0 \u00B7 Linux"));
    // Compared fully encoded, because other formats may decode escapes and hide a missing one. The
    // dash is three UTF-8 bytes, %E2%80%94, and the middle dot two, %C2%B7.
    QCOMPARE(url.toString(QUrl::FullyEncoded),
        QStringLiteral("mailto:help@lectoria.example?subject=Lectoria%20for%20Linux&body=1%2B1%20%26%20x%3Dy%0A%0A"
                       "%E2%80%94%0ALectoria%201.0%20%C2%B7%20Linux"));
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
}

void SupportPopoverTest::formTextsAndToggle()
{
    PopoverFixture f;
    QCOMPARE(f.popover.width(), 340);
    QCOMPARE(f.popover.editor()->placeholder(), QStringLiteral("Tell us what happened…"));
    QStringList texts;
    for (QLabel* label : f.popover.findChildren<QLabel*>())
        texts.append(label->text());
    QVERIFY(texts.contains(QStringLiteral("How can we help?")));
    QVERIFY(texts.contains(
        QStringLiteral("Your message opens as an email to help@lectoria.example, ready for you to send.")));
    QVERIFY(texts.contains(
        QStringLiteral("Anonymous failure and crash reports from this computer, with nothing you've read.")));
    // On at first; the choice is stored at once.
    QVERIFY(f.popover.diagnosticsToggle()->isChecked());
    QCOMPARE(f.popover.diagnosticsToggle()->accessibleName(), QStringLiteral("Include diagnostics"));
    // The preference is read straight after the click, with no event loop in between, so it has to
    // be written during the click.
    f.popover.diagnosticsToggle()->click();
    QVERIFY(!f.preferences.value(Preferences::supportIncludesDiagnostics));
    // Enabled with an empty message.
    QVERIFY(f.popover.contactButton()->isEnabled());
}

void SupportPopoverTest::diagnosticsDecideTheAttachment_data()
{
    QTest::addColumn<bool>("include");
    QTest::addColumn<bool>("reportFails");
    QTest::addColumn<int>("reportCalls");
    QTest::addColumn<int>("attachments");
    // With diagnostics off the report maker must not even be called.
    QTest::newRow("off: no report") << false << false << 0 << 0;
    QTest::newRow("on: attached") << true << false << 1 << 1;
    // The maker is called once and throws; the mail still goes out, with no attachment.
    QTest::newRow("on, report fails: sent without") << true << true << 1 << 0;
}

void SupportPopoverTest::diagnosticsDecideTheAttachment()
{
    QFETCH(bool, include);
    QFETCH(bool, reportFails);
    QFETCH(int, reportCalls);
    QFETCH(int, attachments);
    PopoverFixture f;
    f.gate.fails = reportFails;
    f.popover.diagnosticsToggle()->setChecked(include);
    f.popover.editor()->setText(QStringLiteral("Hello"));
    // A spy records only what is emitted after it is made, so it has to exist before the press.
    QSignalSpy finished(&f.popover, &SupportPopover::draftFinished);
    f.press();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(f.gate.calls, reportCalls);
    QCOMPARE(f.mail.drafts.size(), 1);
    const MailDraft& draft = f.mail.drafts.first();
    QCOMPARE(draft.recipient, QStringLiteral("help@lectoria.example"));
    QCOMPARE(draft.subject, QStringLiteral("Lectoria for Linux"));
    // Only the start is compared, since what follows depends on the build and the machine.
    QVERIFY(draft.body.startsWith(QStringLiteral("Hello\n\n\u2014\nLectoria ")));
    QCOMPARE(draft.attachments.size(), attachments);
    // The list is empty in two of the three rows, where `first()` must not be called.
    if (attachments)
        QCOMPARE(draft.attachments.first(), f.gate.path);
    // The composer took the draft, so neither the link nor the file manager may be used.
    QVERIFY(f.mail.links.isEmpty());
    QVERIFY(f.mail.revealed.isEmpty());
    QCOMPARE(f.drafted, 1);
    QVERIFY(f.popover.editor()->text().isEmpty());
}

void SupportPopoverTest::mailtoFallbackRevealsTheReport()
{
    PopoverFixture f;
    // Refusing here forces the second way, the mailto link.
    f.mail.composerTakes = false;
    f.popover.editor()->setText(QStringLiteral("a+b"));
    QSignalSpy finished(&f.popover, &SupportPopover::draftFinished);
    f.press();
    QTRY_COMPARE(finished.size(), 1);
    // The signal's argument is true although the composer refused: an opened link counts as
    // success.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(f.mail.links.size(), 1);
    const QString link = f.mail.links.first().toString(QUrl::FullyEncoded);
    QVERIFY2(
        link.startsWith(QStringLiteral("mailto:help@lectoria.example?subject=Lectoria%20for%20Linux&body=a%2Bb%0A%0A"
                                       "%E2%80%94%0ALectoria%20")),
        qPrintable(link));
    // A mailto link carries no attachment, so the report's file is shown for the user to add by
    // hand.
    QCOMPARE(f.mail.revealed, QList<QStringList> { QStringList { f.gate.path } });
    QCOMPARE(f.drafted, 1);
    QVERIFY(f.popover.editor()->text().isEmpty());
}

void SupportPopoverTest::nothingTakesTheDraftKeepsMessageAndPopover()
{
    PopoverFixture f;
    f.mail.composerTakes = false;
    // With the link refused as well, no way is left, and the draft must count as failed.
    f.mail.linkHandled = false;
    f.popover.editor()->setText(QStringLiteral("Keep me"));
    QSignalSpy finished(&f.popover, &SupportPopover::draftFinished);
    f.press();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(f.drafted, 0);
    QCOMPARE(f.popover.editor()->text(), QStringLiteral("Keep me"));
    QVERIFY(f.popover.failureText().contains(QStringLiteral("help@lectoria.example")));
    // The report is revealed even though the link was not opened.
    QCOMPARE(f.mail.revealed.size(), 1);
    QVERIFY(f.popover.contactButton()->isEnabled());
    // The next try that reaches a mail application clears the line.
    f.mail.linkHandled = true;
    // The composer still refuses, so this try succeeds through the link alone. The counter goes
    // from 0 to 1, as the failed try did not run the callback.
    f.press();
    QTRY_COMPARE(finished.size(), 2);
    QVERIFY(f.popover.failureText().isEmpty());
    QCOMPARE(f.drafted, 1);
}

void SupportPopoverTest::ctrlReturnTwiceDraftsOnce()
{
    PopoverFixture f;
    // Holding the report keeps the first draft unfinished, so the second key press arrives in the
    // middle of it.
    f.gate.held = true;
    f.popover.activateWindow();
    // The focus set next takes effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&f.popover));
    f.popover.editor()->editor()->setFocus();
    QTest::keyClick(f.popover.editor()->editor(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(f.popover.editor()->editor(), Qt::Key_Return, Qt::ControlModifier);
    // Checked without waiting: the maker has already run up to its wait inside the first key
    // press, and the second press must not have started another.
    QCOMPARE(f.gate.calls, 1);
    QVERIFY(f.popover.isDrafting());
    QVERIFY(!f.popover.contactButton()->isEnabled());
    // The editor stays usable meanwhile.
    QVERIFY(f.popover.editor()->isEnabled());
    f.gate.release();
    QTRY_COMPARE(f.drafted, 1);
    QCOMPARE(f.mail.drafts.size(), 1);
    QVERIFY(!f.popover.isDrafting());
}

// The popover closes (deleting the form) while the report is still being made: the mail the user
// asked for goes out all the same, with its report.
void SupportPopoverTest::closingWhileTheReportIsMadeStillSendsTheMail()
{
    // Built by hand instead of with the fixture, because the popover has to be deleted while the
    // composer, gate and preferences live on.
    QTemporaryDir dir;
    Preferences preferences(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat));
    RecordingMailComposer mail;
    ReportGate gate;
    gate.held = true;
    int drafted = 0;
    auto* popover = new SupportPopover(
        preferences, mail, gate.maker(), [&drafted] { ++drafted; }, nullptr, QStringLiteral("help@lectoria.example"));
    QVERIFY(popover->diagnosticsToggle()->isChecked());
    popover->editor()->setText(QStringLiteral("It stops."));
    popover->contactButton()->click();
    QCOMPARE(gate.calls, 1);
    // The report is waiting at the gate at this moment. What remains of the draft must run without
    // the form, using the message taken from it before.
    delete popover;
    gate.release();
    QTRY_COMPARE(mail.drafts.size(), 1);
    const MailDraft& draft = mail.drafts.first();
    QCOMPARE(draft.recipient, QStringLiteral("help@lectoria.example"));
    QVERIFY(draft.body.startsWith(QStringLiteral("It stops.\n\n")));
    QCOMPARE(draft.attachments, QStringList { gate.path });
    // The form that would have run the callback is gone.
    QCOMPARE(drafted, 0);
}

void SupportPopoverTest::withoutXdgEmailTheLinkOpensAndTheReportIsShown()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no session bus");
    FakeFileManager fileManager;
    // The object is registered before the name, so a call that finds the name also finds the
    // object.
    QVERIFY(bus.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
    if (!bus.registerService(QStringLiteral("org.freedesktop.FileManager1")))
        QSKIP("a file manager already owns the name");
    MailtoRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &recorder, "open");

    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    // Points PATH at an empty directory, so that xdg-email cannot be found there and the composer
    // has to fall back to the link.
    qputenv("PATH", QFile::encodeName(empty.path()));
    DesktopMailComposer composer;
    const QStringList report { QStringLiteral("/tmp/support/Lectoria Diagnostics.json") };
    const bool handedOver = test::run(
        composeSupportEmail(QStringLiteral("Hi"), report, composer, QStringLiteral("help@lectoria.example")));
    // Restored before the checks below, because a failing check returns from the test at once and
    // would leave the rest of the process with the empty PATH.
    qputenv("PATH", path);
    QVERIFY(handedOver);
    QCOMPARE(recorder.urls.size(), 1);
    QVERIFY(
        recorder.urls.first()
            .toString(QUrl::FullyEncoded)
            .startsWith(QStringLiteral(
                "mailto:help@lectoria.example?subject=Lectoria%20for%20Linux&body=Hi%0A%0A%E2%80%94%0ALectoria%20")));
    // The call comes in over the bus and is delivered by the event loop, so it may arrive after
    // `run` has returned.
    QTRY_COMPARE(fileManager.shown.size(), 1);
    // The file manager gets URIs rather than paths, with the space in the file name encoded as
    // %20.
    QCOMPARE(
        fileManager.shown.first(), QStringList { QStringLiteral("file:///tmp/support/Lectoria%20Diagnostics.json") });
    // The handler and the bus object are locals of this test, so both registrations are removed
    // before they go out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

QTEST_MAIN(SupportPopoverTest)
#include "tst_supportpopover.moc"
