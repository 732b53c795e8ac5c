/*
 * Drives the add screen through its buttons and the keyboard and checks which coordinator calls
 * follow, in what order, and whether the screen survives them. A recorder supplies the screen's
 * actions as coroutines that log their name, may wait at a gate and then give a scripted answer.
 * Its switch to the library deletes the screen, so tests that reach it create the screen on the
 * heap and watch it through a guarded pointer. The remaining tests check the layout, the
 * accessible names and the shortcut's key caps.
 */
#include "MainWindowTestRig.h"

#include "mainwindow/screens/AddScreen.h"
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/KeyCapRow.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace lectoria;

namespace {

// Holds the coordinator's answer back until opened, as a read that takes its time does.
class AnswerGate final : public QObject {
    Q_OBJECT
public:
    // Resumes the calls waiting at this moment. A signal is not remembered, so opening the gate
    // before an action has started would leave that action waiting.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The coordinator's answers, scripted, and every call in order. The switch to the library deletes
// the screen, as the main window does with the screen of the section it leaves.
struct Recorder {
    // The lambdas capture the recorder, which therefore has to outlive the screen and any call
    // still held. They are coroutines that reach their captures through the closure, so the
    // closure too must still exist when a held call resumes.
    AddScreenActions actions()
    {
        AddScreenActions a;
        a.readClipboard = [this]() -> QCoro::Task<bool> {
            // Logged before the wait, so a held call already shows in `calls` while its answer is
            // outstanding.
            calls.append(QStringLiteral("readClipboard"));
            co_await waitForGate();
            co_return answer;
        };
        a.chooseDocuments = [this]() -> QCoro::Task<QList<QUrl>> {
            calls.append(QStringLiteral("chooseDocuments"));
            co_await waitForGate();
            co_return chosen;
        };
        // Does not stop at the gate, and logs just the number of files, as in "openDocuments 2".
        a.openDocuments = [this](QList<QUrl> urls) -> QCoro::Task<bool> {
            calls.append(QStringLiteral("openDocuments %1").arg(urls.size()));
            co_return answer;
        };
        a.readPastedText = [this](QString text) -> QCoro::Task<bool> {
            calls.append(QStringLiteral("readPastedText"));
            pasted.append(text);
            co_await waitForGate();
            co_return answer;
        };
        a.showLibrary = [this] {
            // Looks at the editor before the screen goes. Text still there adds "(text left)" to
            // the entry, which no expected list contains, so a screen that switches before
            // emptying its editor fails the comparison.
            calls.append(screen && !screen->editor()->text().isEmpty() ? QStringLiteral("showLibrary (text left)")
                                                                       : QStringLiteral("showLibrary"));
            delete screen.data();
        };
        return a;
    }

    // Ends without waiting unless `held` is set; otherwise it suspends until the next `opened`.
    QCoro::Task<void> waitForGate()
    {
        if (held)
            co_await qCoro(&gate, &AnswerGate::opened);
    }

    bool answer = true;
    bool held = false;
    AnswerGate gate;
    QList<QUrl> chosen;
    QStringList calls;
    QStringList pasted;
    // Becomes null by itself when the screen is deleted, which is how the tests see that it is
    // gone. While a test leaves it unset, the delete in `showLibrary` does nothing.
    QPointer<AddScreen> screen;
};

// Returns the first button whose accessible name matches exactly, or null. The callers use the
// result unchecked, so the names they pass must be spelled as the screen has them, with the single
// character "…" in "Choose files…".
QAbstractButton* button(QWidget* root, const QString& name)
{
    for (QAbstractButton* candidate : root->findChildren<QAbstractButton*>()) {
        if (candidate->accessibleName() == name)
            return candidate;
    }
    return nullptr;
}

} // namespace

class AddScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs a `_data` slot first and then its namesake once for each row, so the two names
    // must stay paired.
    void blankTextKeepsTheButtonDisabled_data();
    void blankTextKeepsTheButtonDisabled();
    void pastedText_data();
    void pastedText();
    void readClipboard_data();
    void readClipboard();
    void chooseFiles_data();
    void chooseFiles();
    void actionsFinishAfterTheScreenIsGone_data();
    void actionsFinishAfterTheScreenIsGone();
    void columnStaysLeftAndAtMost760Wide_data();
    void columnStaysLeftAndAtMost760Wide();
    void everyControlHasAnAccessibleName();
    void reminderNamesTheDesktopsKeys_data();
    void reminderNamesTheDesktopsKeys();
};

void AddScreenTest::blankTextKeepsTheButtonDisabled_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << QStringLiteral("    ");
    QTest::newRow("newlines and tabs") << QStringLiteral(" \n\t\n  \n");
}

void AddScreenTest::blankTextKeepsTheButtonDisabled()
{
    QFETCH(QString, text);
    // Declared before the screen and so destroyed after it, since the screen's actions point into
    // the recorder.
    Recorder recorder;
    AddScreen screen(recorder.actions());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    screen.editor()->setText(text);
    QVERIFY(!screen.addButton()->isEnabled());
    screen.editor()->editor()->setFocus();
    // Both the main Return key and the keypad's Enter are tried, because a disabled button does
    // not by itself stop a keyboard shortcut.
    QTest::keyClick(screen.editor()->editor(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(screen.editor()->editor(), Qt::Key_Enter, Qt::ControlModifier);
    // Gives a call that was merely queued the chance to show up before the list is checked for
    // being empty.
    QCoreApplication::processEvents();
    QVERIFY(recorder.calls.isEmpty());
    // Any visible character enables it.
    screen.editor()->setText(text + QStringLiteral("x"));
    QVERIFY(screen.addButton()->isEnabled());
}

void AddScreenTest::pastedText_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("textAfter");
    // Blank lines and spaces on both sides make trimming visible: after a failure the editor must
    // hold exactly this text again.
    const QString typed = QStringLiteral("\n\n  Hello there.  \n");
    QTest::newRow("success") << true << QStringList { QStringLiteral("readPastedText"), QStringLiteral("showLibrary") }
                             << QString();
    QTest::newRow("failure") << false << QStringList { QStringLiteral("readPastedText") } << typed;
}

void AddScreenTest::pastedText()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, calls);
    QFETCH(QString, textAfter);
    Recorder recorder;
    recorder.answer = answer;
    // On the heap, because on success `showLibrary` deletes it; a screen on the stack would be
    // destroyed twice.
    auto* screen = new AddScreen(recorder.actions());
    recorder.screen = screen;
    screen->resize(900, 700);
    screen->show();
    QVERIFY(QTest::qWaitForWindowActive(screen));
    const QString typed = QStringLiteral("\n\n  Hello there.  \n");
    screen->editor()->setText(typed);
    screen->editor()->editor()->setFocus();
    QTest::keyClick(screen->editor()->editor(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(recorder.calls, calls);
    // Sent untrimmed; on success the editor is emptied before the library shows, which ends the screen.
    QCOMPARE(recorder.pasted, QStringList { typed });
    // After a success `screen` dangles, so just the guarded pointer is looked at and the test
    // returns before the lines that use the raw one.
    if (answer) {
        QVERIFY(!recorder.screen);
        return;
    }
    QVERIFY(recorder.screen);
    QCOMPARE(screen->editor()->text(), textAfter);
    delete screen;
}

void AddScreenTest::readClipboard_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("read") << true << QStringList { QStringLiteral("readClipboard"), QStringLiteral("showLibrary") };
    QTest::newRow("nothing on the clipboard") << false << QStringList { QStringLiteral("readClipboard") };
}

void AddScreenTest::readClipboard()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, calls);
    Recorder recorder;
    recorder.answer = answer;
    auto* screen = new AddScreen(recorder.actions());
    recorder.screen = screen;
    // Used in the "nothing" case alone: there the screen lives on and must report once that its
    // action has ended.
    QSignalSpy finished(screen, &AddScreen::actionFinished);
    button(screen, QStringLiteral("Read clipboard"))->click();
    QTRY_COMPARE(recorder.calls, calls);
    // Read: the library shows and this screen is gone; nothing: the screen stays and says it is done.
    QCOMPARE(recorder.screen.isNull(), answer);
    if (!answer) {
        QTRY_COMPARE(finished.size(), 1);
        delete screen;
    }
}

void AddScreenTest::chooseFiles_data()
{
    QTest::addColumn<QList<QUrl>>("chosen");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("cancelled") << QList<QUrl>() << QStringList { QStringLiteral("chooseDocuments") };
    // The library is shown, and the screen with it deleted, before the files are opened. The
    // action therefore cannot depend on the screen for its last step.
    QTest::newRow("two files: library first")
        << QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/a.pdf")), QUrl::fromLocalFile(QStringLiteral("/b.txt")) }
        << QStringList { QStringLiteral("chooseDocuments"), QStringLiteral("showLibrary"),
               QStringLiteral("openDocuments 2") };
}

void AddScreenTest::chooseFiles()
{
    QFETCH(QList<QUrl>, chosen);
    QFETCH(QStringList, calls);
    Recorder recorder;
    recorder.chosen = chosen;
    auto* screen = new AddScreen(recorder.actions());
    recorder.screen = screen;
    button(screen, QStringLiteral("Choose files…"))->click();
    QTRY_COMPARE(recorder.calls, calls);
    QCOMPARE(recorder.screen.isNull(), !chosen.isEmpty());
    // Deletes the screen left by a cancelled choice; after a real choice the pointer is null and
    // this does nothing.
    delete recorder.screen.data();
}

void AddScreenTest::actionsFinishAfterTheScreenIsGone_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("read clipboard") << QStringLiteral("Read clipboard")
                                    << QStringList { QStringLiteral("readClipboard"), QStringLiteral("showLibrary") };
    QTest::newRow("pasted text") << QStringLiteral("Add to library")
                                 << QStringList { QStringLiteral("readPastedText"), QStringLiteral("showLibrary") };
    QTest::newRow("files chosen") << QStringLiteral("Choose files…")
                                  << QStringList { QStringLiteral("chooseDocuments"), QStringLiteral("showLibrary"),
                                         QStringLiteral("openDocuments 1") };
}

// The user switches section while an action waits for its answer: the window deletes the screen,
// and the action still ends as it would have, touching nothing of the screen.
void AddScreenTest::actionsFinishAfterTheScreenIsGone()
{
    QFETCH(QString, action);
    QFETCH(QStringList, calls);
    Recorder recorder;
    // Must be set before the click, so that the action stops at the gate with the screen still
    // alive.
    recorder.held = true;
    recorder.chosen = { QUrl::fromLocalFile(QStringLiteral("/a.pdf")) };
    auto* screen = new AddScreen(recorder.actions());
    recorder.screen = screen;
    // "Add to library" needs visible text, since a disabled button ignores `click`. The other two
    // actions do not depend on it.
    screen->editor()->setText(QStringLiteral("Some text to hear."));
    button(screen, action)->click();
    QCOMPARE(recorder.calls.size(), 1);
    // Settings chosen in the rail: the add screen goes.
    delete screen;
    // The action resumes with its screen already deleted. `showLibrary` then finds a null pointer,
    // logs the plain entry and has nothing to delete.
    recorder.gate.open();
    QTRY_COMPARE(recorder.calls, calls);
}

void AddScreenTest::columnStaysLeftAndAtMost760Wide_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("columnWidth");
    // The cap applies at 1200, giving 760; at 600 the column takes the whole width.
    QTest::newRow("wide") << 1200 << 760;
    QTest::newRow("narrow") << 600 << 600;
}

void AddScreenTest::columnStaysLeftAndAtMost760Wide()
{
    QFETCH(int, windowWidth);
    QFETCH(int, columnWidth);
    Recorder recorder;
    AddScreen screen(recorder.actions());
    screen.resize(windowWidth, 900);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QCOMPARE(screen.column()->mapTo(&screen, QPoint(0, 0)).x(), 0);
    QCOMPARE(screen.column()->width(), columnWidth);
    // The two option cards share the row equally.
    QWidget* clipboardCard = button(&screen, QStringLiteral("Read clipboard"))->parentWidget();
    QWidget* documentCard = button(&screen, QStringLiteral("Choose files…"))->parentWidget();
    // One pixel of difference is allowed, as an odd width cannot be split evenly.
    QVERIFY(qAbs(clipboardCard->width() - documentCard->width()) <= 1);
    QVERIFY(clipboardCard->height() >= 170);
    // The room the main window keeps for its player card is added below the content.
    QScrollArea* scroll = screen.findChild<QScrollArea*>();
    // Measured first and compared as a difference, so the check does not depend on the height the
    // fonts give the content.
    const int contentHeight = scroll->widget()->sizeHint().height();
    screen.setBottomContentMargin(104);
    QCOMPARE(scroll->widget()->sizeHint().height(), contentHeight + 104);
}

void AddScreenTest::everyControlHasAnAccessibleName()
{
    Recorder recorder;
    AddScreen screen(recorder.actions());
    // The screen is never shown here; the search returns hidden buttons as well, so those need a
    // name too.
    for (QAbstractButton* control : screen.findChildren<QAbstractButton*>())
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->text()));
}

// The reminder's caps are the keys the desktop gave the shortcut, following it while shown, each
// cap whole on the reminder's line.
void AddScreenTest::reminderNamesTheDesktopsKeys_data()
{
    test::DesktopShortcutKeys::addRows();
}

void AddScreenTest::reminderNamesTheDesktopsKeys()
{
    QFETCH(QStringList, said);
    QFETCH(QStringList, keys);
    test::DesktopShortcutKeys desktop;
    // The first words are set before the screen exists and the rest are said while it shows, which
    // covers both the initial reading and the updates.
    desktop.say(said.first());
    Recorder recorder;
    AddScreen screen(recorder.actions());
    screen.setShortcutTrigger(desktop.trigger());
    screen.resize(900, 700);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    for (const QString& words : said.mid(1))
        desktop.say(words);
    QCOMPARE(screen.shortcutKeyLabels(), keys);

    const auto* row = screen.findChild<KeyCapRow*>();
    QVERIFY(row);
    // Retried while events run, so caps that are replaced or laid out later have settled before
    // they are measured.
    QTRY_COMPARE(row->caps().size(), keys.size());
    // Starts at -1 so that a first cap at x 0 passes. `right()` is the last pixel inside the cap:
    // one at 0 with width 30 ends at 29, so the next may start at 30 but not overlap.
    int right = -1;
    for (KeyCap* cap : row->caps()) {
        QTRY_VERIFY(cap->isVisible());
        QTRY_VERIFY(cap->width() >= cap->sizeHint().width());
        QVERIFY(cap->x() > right);
        right = cap->geometry().right();
    }
}

QTEST_MAIN(AddScreenTest)
#include "tst_addscreen.moc"
