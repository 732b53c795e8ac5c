// Reads the selection of a real second application (capture_target) on the test session's X display
// with its accessibility bus, and checks what reached that application and what became of the
// clipboard.
#include "CaptureTargetProcess.h"
#include "TaskRunner.h"
#include "TerminalWithJob.h"
#include "X11TestTools.h"
#include "base/async/Concurrent.h"
#include "capture/SelectionReader.h"
#include "platform/a11y/AccessibilityBus.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11SelectionMonitor.h"
#include "platform/x11/X11SelectionReader.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace lectoria;
using test::CaptureTargetProcess;
using test::TerminalWithJob;
using WatchEnd = SelectionReader::LateCopyWatchEnd;

namespace {

// Two spaces stand at either end, so a read that trims the text fails the comparison: it must come
// back exactly as the target holds it.
const QString selection = QStringLiteral("  The selected words  ");
// Differs from `selection`, so a clipboard still holding the copied text cannot pass for a
// restored one.
const QString userText = QStringLiteral("user's clipboard: p4ssw0rd");
// Ctrl+C as the target logs it.
const QStringList controlC { QStringLiteral("key-press Control_L 0x0"), QStringLiteral("key-press c 0x4") };

// Every target of the clipboard, read on another thread so that this thread's event loop can
// answer when the clipboard is our own.
std::optional<SelectionContents> clipboardContents()
{
    // The connection and the reader are made inside the worker for each call, so the test class's
    // own `m_x11` is not shared between threads. A blocking read on this thread would wait for an
    // answer that this same thread has to give.
    return test::run(runConcurrently([]() -> std::optional<SelectionContents> {
        const auto connection = X11Connection::open();
        if (!connection)
            return std::nullopt;
        X11SelectionReader reader(*connection, std::chrono::seconds(5));
        return reader.readContents(connection->atom("CLIPBOARD"));
    }));
}

// The parameter names an X selection and hides the file's constant of the same name. The pointer
// is captured as it is and used on the worker thread, so the string must outlive the call; both
// callers pass literals. A failed connection gives nothing, the same result as a selection without
// text.
std::optional<QString> selectionText(const char* selection)
{
    return test::run(runConcurrently([selection]() -> std::optional<QString> {
        const auto connection = X11Connection::open();
        if (!connection)
            return std::nullopt;
        X11SelectionReader reader(*connection, std::chrono::seconds(5));
        return reader.readText(connection->atom(selection));
    }));
}

std::optional<QString> clipboardText()
{
    return selectionText("CLIPBOARD");
}

// What a middle click would paste.
std::optional<QString> primaryText()
{
    return selectionText("PRIMARY");
}

// Makes this process the owner of the clipboard. Tests that count clipboard changes wait until the
// text can be read back before they take the first count, so that this change is already in it.
void setUserClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

// Rich contents in several formats, one of them too large for a single property (INCR).
void setRichUserClipboard()
{
    // Not deleted here: setMimeData() below hands the object to the clipboard.
    auto* data = new QMimeData;
    data->setText(userText);
    data->setHtml(QStringLiteral("<p><b>user's</b> clipboard</p>"));
    QByteArray binary;
    // The 1024 bytes run through 0 to 255 four times, so a copy that stops at a zero byte or
    // converts the data as text would differ from the original.
    for (int i = 0; i < 1024; ++i)
        binary.append(char(i % 256));
    data->setData(QStringLiteral("application/x-lectoria-rich"), binary);
    // 716,800 bytes, left uninitialized because the loop below writes each of them. The fixed seed
    // gives the same bytes in each run, and data without a pattern shows a lost, repeated or
    // swapped piece when the restored copy is compared.
    QByteArray image(700 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (auto& byte : image)
        byte = char(generator.bounded(256));
    data->setData(QStringLiteral("image/png"), image);
    QGuiApplication::clipboard()->setMimeData(data);
}

// A window of another application, as far as the target is concerned; counts the keys it gets.
class KeyCountingWindow final : public QWidget {
public:
    int keyPresses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++keyPresses;
        QWidget::keyPressEvent(event);
    }
};

// Runs a whole capture and returns its result, so the test cannot act in between. Tests that must
// do something while a capture is underway call readSelectedTextFromProcess() themselves and run
// the task to its end later.
std::optional<QString> read(qint64 pid)
{
    return test::run(SelectionReader::shared().readSelectedTextFromProcess(pid));
}

// Starts the target in `mode` with the user's text on the clipboard; false when either fails.
bool startWithUserClipboard(CaptureTargetProcess& target, const QString& mode)
{
    if (!target.start(mode))
        return false;
    // Set after the target has started, and read back over a separate connection. When this
    // returns true, other clients can read the user's text, so a change count or an owner taken
    // next describes the state before the capture.
    setUserClipboard(userText);
    return QTest::qWaitFor([] { return clipboardText() == std::optional<QString>(userText); });
}

// How the one late-copy watch ended, or nothing when not exactly one ended within the time.
std::optional<WatchEnd> onlyWatchEnd(QSignalSpy& watchEnds, int milliseconds)
{
    if (!QTest::qWaitFor([&watchEnds] { return watchEnds.size() >= 1; }, milliseconds) || watchEnds.size() != 1)
        return std::nullopt;
    // The first argument of the first signal. A spy records just what is sent after its
    // construction, so it has to be created before the capture starts; an end that comes after
    // this return goes unnoticed.
    return watchEnds.first().first().value<WatchEnd>();
}

} // namespace

// Each test starts a target of its own, so the log of keys and copies holds nothing from earlier
// tests, while SelectionReader::shared() and the display carry over. The usual course is: start
// the target, put the user's text on the clipboard, note the change count, read, let the target
// settle, then compare the log and the clipboard.
class SelectionReaderTest : public QObject {
    Q_OBJECT

private:
    // Declared before the monitor, which is built on this connection: members are destroyed in
    // reverse order, so the monitor goes first.
    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<X11SelectionMonitor> m_clipboardChanges;

    // An equal count before and after a read proves more than an equal text: a copy followed by a
    // restore leaves the text as it was, but the clipboard has changed twice.
    std::uint64_t clipboardChangeCount()
    {
        m_clipboardChanges->refresh();
        return m_clipboardChanges->changeCount();
    }

private Q_SLOTS:
    // A skip here skips all tests of the class, so a run without the display or the bus reports no
    // failures. The bus is connected just to see that it can be reached, and is released when this
    // function ends. Once both are there, a connection or monitor that cannot be made counts as a
    // failure.
    void initTestCase()
    {
        if (!SelectionReader::isSupported())
            QSKIP("Needs an X11 display (run inside scripts/test-session.sh).");
        const std::unique_ptr<AccessibilityBus> bus = test::run(AccessibilityBus::connect(std::chrono::seconds(5)));
        if (!bus)
            QSKIP("Needs the accessibility bus (run inside scripts/test-session.sh).");
        m_x11 = X11Connection::open();
        QVERIFY(m_x11);
        m_clipboardChanges = std::make_unique<X11SelectionMonitor>(*m_x11, m_x11->atom("CLIPBOARD"));
        QVERIFY(m_clipboardChanges->isAvailable());
    }

    void accessibleSelectionLeavesClipboardAlone()
    {
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("accessible")));
        const std::uint64_t changes = clipboardChangeCount();
        const auto owner = m_clipboardChanges->owner();

        QCOMPARE(read(target.pid()), std::optional<QString>(selection));

        // A key press or a copy could reach the target after the read has returned, so the log is
        // compared after settle(). Checked at once, an empty log would prove little.
        QVERIFY(target.settle());
        QCOMPARE(clipboardChangeCount(), changes);
        QCOMPARE(m_clipboardChanges->owner(), owner);
        QCOMPARE(target.keyPresses(), QStringList());
        QCOMPARE(target.linesStartingWith(QStringLiteral("copied")), QStringList());
    }

    void primarySelectionOnlyOfTheTarget_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("targetOwnsPrimary");
        QTest::newRow("owned by the target") << QStringLiteral("primary") << true;
        QTest::newRow("owned by another application") << QStringLiteral("no-menu") << false;
    }

    void primarySelectionOnlyOfTheTarget()
    {
        QFETCH(QString, mode);
        QFETCH(bool, targetOwnsPrimary);
        CaptureTargetProcess target;
        QVERIFY(target.start(mode));
        // This process takes PRIMARY with a text of its own. A reader that used PRIMARY without
        // asking whose it is would return "selected elsewhere" and fail the comparison below.
        if (!targetOwnsPrimary)
            QGuiApplication::clipboard()->setText(QStringLiteral("selected elsewhere"), QClipboard::Selection);
        setUserClipboard(userText);
        QTRY_COMPARE(clipboardText(), std::optional<QString>(userText));
        const std::uint64_t changes = clipboardChangeCount();

        QCOMPARE(read(target.pid()), std::optional<QString>(selection));

        QVERIFY(target.settle());
        // Read from PRIMARY without a copy, or copied with a key press and the clipboard restored.
        QCOMPARE(target.keyPresses(), targetOwnsPrimary ? QStringList() : controlC);
        // A copy and the restore after it both change the clipboard, so the count can stay equal
        // just in the row without a copy. The other row is held to the text below.
        if (targetOwnsPrimary)
            QCOMPARE(clipboardChangeCount(), changes);
        QCOMPARE(clipboardText(), std::optional<QString>(userText));
    }

    void copyMenuItemRestoresEveryTarget()
    {
        CaptureTargetProcess target;
        QVERIFY(target.start(QStringLiteral("opaque")));
        setRichUserClipboard();
        const std::optional<SelectionContents> before = clipboardContents();
        QVERIFY(before);
        // Text, HTML, the binary data and the image make at least four targets. Without this
        // check, two empty lists would pass the loop below without a single comparison.
        QVERIFY(before->targets.size() >= 4);

        QCOMPARE(read(target.pid()), std::optional<QString>(selection));

        QVERIFY(target.settle());
        // One copy with the selected text, and no key press: the copy came from the Copy item and
        // not from Ctrl+C.
        QCOMPARE(
            target.linesStartingWith(QStringLiteral("copied")), QStringList { QStringLiteral("copied ") + selection });
        QCOMPARE(target.keyPresses(), QStringList());
        const std::optional<SelectionContents> after = clipboardContents();
        QVERIFY(after);
        // Has to come before the loop, which uses one index for both lists: a shorter list after
        // the restore would be read past its end. The loop also requires the same order of
        // targets.
        QCOMPARE(after->targets.size(), before->targets.size());
        for (size_t i = 0; i < before->targets.size(); ++i) {
            // Atoms belong to the X server and not to a connection, so `m_x11` can name atoms that
            // were read over another one.
            QCOMPARE(m_x11->atomName(after->targets[i].target), m_x11->atomName(before->targets[i].target));
            QCOMPARE(after->targets[i].type, before->targets[i].type);
            QCOMPARE(after->targets[i].format, before->targets[i].format);
            QVERIFY2(after->targets[i].data == before->targets[i].data,
                qPrintable(m_x11->atomName(before->targets[i].target)));
        }
        // The toolkit's own view of the restored clipboard.
        const QMimeData* restored = QGuiApplication::clipboard()->mimeData();
        QVERIFY(restored);
        QCOMPARE(restored->text(), userText);
        QCOMPARE(restored->data(QStringLiteral("image/png")).size(), 700 * 1024);
    }

    void emptyClipboardIsEmptyAgain()
    {
        CaptureTargetProcess target;
        QVERIFY(target.start(QStringLiteral("opaque")));
        QGuiApplication::clipboard()->clear();
        // The clear has to be visible to another connection before the capture saves the
        // clipboard; otherwise the earlier text could be saved and put back.
        QTRY_COMPARE(clipboardText(), std::optional<QString>());

        QCOMPARE(read(target.pid()), std::optional<QString>(selection));

        // An optional that holds empty contents, not an empty optional: the clipboard can be read
        // and offers no target at all.
        QCOMPARE(clipboardContents(), std::optional<SelectionContents>(SelectionContents {}));
    }

    void unreadableClipboardIsNeverTouched()
    {
        // Saving the clipboard fails on one target: no copy is made, nothing is overwritten.
        CaptureTargetProcess target;
        // The same mode as in copyMenuItemRestoresEveryTarget(), where the text is read by way of
        // the Copy item. Here nothing comes back, so it is the failed saving that stops the
        // capture.
        QVERIFY(target.start(QStringLiteral("opaque")));
        test::RefusingClipboardOwner owner(userText);
        QVERIFY(owner.owns());
        const std::uint64_t changes = clipboardChangeCount();

        QCOMPARE(read(target.pid()), std::nullopt);

        QVERIFY(target.settle());
        QCOMPARE(target.linesStartingWith(QStringLiteral("copied")), QStringList());
        QCOMPARE(target.keyPresses(), QStringList());
        QCOMPARE(clipboardChangeCount(), changes);
        // Owned at the start and still owned now, with an equal count: nobody took the clipboard
        // in between, not even to put the same text back.
        QVERIFY(owner.owns());
    }

    void pressThatTimesOutStillStartsTheWatch()
    {
        // The Copy item answers only after the call timed out, and copies then: the press may
        // have happened, so the watcher undoes the copy.
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("slow-copy")));
        QSignalSpy watchEnds(&SelectionReader::shared(), &SelectionReader::lateCopyWatchEnded);

        QCOMPARE(read(target.pid()), std::nullopt);

        // The time covers the slow answer of the Copy item as well as the watch, hence more than
        // in the tests that trigger the late copy themselves.
        QCOMPARE(onlyWatchEnd(watchEnds, 15000), std::optional<WatchEnd>(WatchEnd::restored));
        // A copy has really been made, so `restored` means that it was undone and not that nothing
        // happened.
        QCOMPARE(target.linesStartingWith(QStringLiteral("copied")).size(), 1);
        QCOMPARE(clipboardText(), std::optional<QString>(userText));
    }

    void disabledCopyItemReadsNothing_data()
    {
        QTest::addColumn<bool>("ownsPrimary");
        QTest::newRow("PRIMARY selection elsewhere") << false;
        // Left from a selection that is gone, as toolkits leave it.
        QTest::newRow("PRIMARY selection still its own") << true;
    }

    void disabledCopyItemReadsNothing()
    {
        QFETCH(bool, ownsPrimary);
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("disabled-copy")));
        if (ownsPrimary) {
            // The target takes PRIMARY although nothing is selected in it. The command takes
            // effect in another process, so the test waits until the text can be read; a read that
            // ran earlier would not meet the case of this row.
            target.send("hold-primary Selected a while ago");
            QTRY_COMPARE(primaryText(), std::optional<QString>(QStringLiteral("Selected a while ago")));
        }
        const std::uint64_t changes = clipboardChangeCount();

        // Nothing in both rows: a disabled Copy item settles that nothing is selected, so neither
        // the text in PRIMARY nor Ctrl+C is used after it.
        QCOMPARE(read(target.pid()), std::nullopt);

        QVERIFY(target.settle());
        QCOMPARE(target.keyPresses(), QStringList());
        QCOMPARE(target.linesStartingWith(QStringLiteral("copied")), QStringList());
        QCOMPARE(clipboardChangeCount(), changes);
    }

    void keystrokeOnlyIntoTheFocusedTarget_data()
    {
        QTest::addColumn<bool>("otherWindowFocused");
        QTest::newRow("target focused") << false;
        QTest::newRow("another window focused") << true;
    }

    void keystrokeOnlyIntoTheFocusedTarget()
    {
        QFETCH(bool, otherWindowFocused);
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("no-menu")));
        KeyCountingWindow other;
        if (otherWindowFocused) {
            other.setWindowTitle(QStringLiteral("Another application's window"));
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            // Activation takes effect by events. If the read began earlier, the target could still
            // have the focus and rightly get the keys, and the row would test the wrong case.
            QTRY_VERIFY(other.isActiveWindow());
        }
        const std::uint64_t changes = clipboardChangeCount();

        const std::optional<QString> text = read(target.pid());

        QVERIFY(target.settle());
        if (otherWindowFocused) {
            QCOMPARE(text, std::nullopt);
            // Keys sent to this process's window may still be queued. Without handling them first,
            // the count could be zero just because they had not been delivered.
            QCoreApplication::processEvents();
            QCOMPARE(other.keyPresses, 0);
            QCOMPARE(target.keyPresses(), QStringList());
            QCOMPARE(clipboardChangeCount(), changes);
        } else {
            QCOMPARE(text, std::optional<QString>(selection));
            QCOMPARE(target.keyPresses(), controlC);
            QCOMPARE(clipboardText(), std::optional<QString>(userText));
        }
    }

    void neverTypesWhereATerminalMayBe_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("onAccessibilityBus");
        QTest::newRow("terminal role") << QStringLiteral("terminal") << true;
        QTest::newRow("Copy bound to Shift+Ctrl+C") << QStringLiteral("shift-copy") << true;
        // A window that copies on Ctrl+C, but whose process runs a terminal, where Ctrl+C interrupts.
        QTest::newRow("runs a terminal") << QStringLiteral("pty") << true;
        // Nothing says what it is: it may be a terminal that accessibility does not see.
        QTest::newRow("outside accessibility") << QStringLiteral("no-menu") << false;
    }

    void neverTypesWhereATerminalMayBe()
    {
        QFETCH(QString, mode);
        QFETCH(bool, onAccessibilityBus);
        CaptureTargetProcess target;
        // The no-menu mode takes Ctrl+C when it is on the accessibility bus, as
        // keystrokeOnlyIntoTheFocusedTarget() shows. Started invisible in the same mode it must
        // get no key, so the bus makes the difference.
        QVERIFY(onAccessibilityBus ? target.start(mode) : target.startInvisible(mode));
        setUserClipboard(userText);
        QTRY_COMPARE(clipboardText(), std::optional<QString>(userText));
        const std::uint64_t changes = clipboardChangeCount();

        QCOMPARE(read(target.pid()), std::nullopt);

        QVERIFY(target.settle());
        QCOMPARE(target.keyPresses(), QStringList());
        QCOMPARE(target.linesStartingWith(QStringLiteral("copied")), QStringList());
        QCOMPARE(clipboardChangeCount(), changes);
    }

    // A terminal outside accessibility running a job: nothing selected, nothing is read and the job
    // runs on; the user's selection there is read from the PRIMARY selection, the clipboard untouched.
    void terminalIsReadWithoutInterruptingItsJob()
    {
        if (!TerminalWithJob::isAvailable())
            QSKIP("Needs xterm and xdotool (scripts/install-deps.sh).");
        TerminalWithJob terminal;
        QVERIFY(terminal.start());
        // PRIMARY now belongs to this process and not to the terminal, so the first read has to
        // find nothing: text selected elsewhere must not be returned as the terminal's.
        QGuiApplication::clipboard()->setText(QStringLiteral("selected elsewhere"), QClipboard::Selection);
        setUserClipboard(userText);
        QTRY_COMPARE(clipboardText(), std::optional<QString>(userText));
        const std::uint64_t changes = clipboardChangeCount();

        QCOMPARE(read(terminal.pid()), std::nullopt);

        QVERIFY(terminal.selectWord());
        QTRY_COMPARE(primaryText(), std::optional<QString>(TerminalWithJob::word));
        QCOMPARE(read(terminal.pid()), std::optional<QString>(TerminalWithJob::word));

        // The count was taken before the first read, so this covers both reads at once.
        QCOMPARE(clipboardChangeCount(), changes);
        QVERIFY(terminal.keepsRunning());
        // The user's own Ctrl+C, typed after both reads, is the first interrupt the job sees.
        QCOMPARE(terminal.interrupts(), 0);
        QVERIFY(terminal.interrupt());
        // Shows that interrupts are really counted, which gives the zero above its meaning.
        QCOMPARE(terminal.interrupts(), 1);
    }

    // An editor whose selection the user cleared still offers it as the PRIMARY selection: the
    // editor's own answer, that nothing is selected, holds. Selected again, it is read.
    void clearedSelectionReadsNothing()
    {
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("editor")));
        target.send("select");
        target.send("unselect");
        QVERIFY(target.settle());
        // Makes sure that the cleared text can still be had from PRIMARY. Had the editor given it
        // up, an empty result would not show which of the two answers wins.
        QTRY_COMPARE(primaryText(), std::optional<QString>(selection));
        const std::uint64_t changes = clipboardChangeCount();

        QCOMPARE(read(target.pid()), std::nullopt);

        QVERIFY(target.settle());
        QCOMPARE(target.keyPresses(), QStringList());
        QCOMPARE(target.linesStartingWith(QStringLiteral("copied")), QStringList());
        QCOMPARE(clipboardChangeCount(), changes);

        // The same editor is readable once its text is selected again, so the empty result above
        // came from the cleared selection and not from an editor that cannot be read at all.
        target.send("select");
        QVERIFY(target.settle());
        QCOMPARE(read(target.pid()), std::optional<QString>(selection));
        QCOMPARE(clipboardChangeCount(), changes);
    }

    void selectionOfAnEditorFocusedElsewhere_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::newRow("selection cleared") << true;
        QTest::newRow("still selected") << false;
    }

    // An editor whose focus is on a button keeps offering a selection the user cleared as its PRIMARY
    // selection: what its text shows selected decides.
    void selectionOfAnEditorFocusedElsewhere()
    {
        QFETCH(bool, cleared);
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("plain-editor")));
        target.send("select");
        // Both rows leave the same text in PRIMARY, so the check of primaryText() holds for both,
        // and the one difference is what the editor shows as selected.
        if (cleared)
            target.send("unselect");
        target.send("focus-find");
        QVERIFY(target.settle());
        QTRY_COMPARE(primaryText(), std::optional<QString>(selection));
        const std::uint64_t changes = clipboardChangeCount();

        QCOMPARE(read(target.pid()), cleared ? std::nullopt : std::optional<QString>(selection));

        QVERIFY(target.settle());
        QCOMPARE(target.keyPresses(), QStringList());
        QCOMPARE(clipboardChangeCount(), changes);
    }

    void lateCopyIsUndoneByTheWatcher()
    {
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("late")));
        QSignalSpy watchEnds(&SelectionReader::shared(), &SelectionReader::lateCopyWatchEnded);

        // In this mode the target logs Ctrl+C but copies when it is told to. The capture gives up
        // first, so the copy sent afterwards is left for the watch to undo.
        QCOMPARE(read(target.pid()), std::nullopt);
        QCOMPARE(target.keyPresses(), controlC);
        target.send("copy");

        QCOMPARE(onlyWatchEnd(watchEnds, 10000), std::optional<WatchEnd>(WatchEnd::restored));
        QCOMPARE(target.linesStartingWith(QStringLiteral("copied")).size(), 1);
        QCOMPARE(clipboardText(), std::optional<QString>(userText));
    }

    void userCopyDuringTheWatchIsKept()
    {
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("late")));
        QSignalSpy watchEnds(&SelectionReader::shared(), &SelectionReader::lateCopyWatchEnded);

        QCOMPARE(read(target.pid()), std::nullopt);
        // This copy comes from the test process and not from the target, unlike a late copy.
        // Putting the saved text back now would destroy what the user has just copied, so the
        // watch has to leave the newer text alone.
        const QString newer = QStringLiteral("copied by the user while the watch runs");
        setUserClipboard(newer);

        QCOMPARE(onlyWatchEnd(watchEnds, 10000), std::optional<WatchEnd>(WatchEnd::keptOtherCopy));
        QCOMPARE(clipboardText(), std::optional<QString>(newer));
    }

    void clearedClipboardIsRestoredAtOnce()
    {
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("clear-only")));

        QCOMPARE(read(target.pid()), std::nullopt);

        QVERIFY(target.settle());
        QCOMPARE(target.linesStartingWith(QStringLiteral("cleared")).size(), 1);
        // Compared without a wait: the old text has to be back by the time the read has returned
        // and the target has settled.
        QCOMPARE(clipboardText(), std::optional<QString>(userText));
    }

    void quickCapturesDoNotReadEachOthersRestore()
    {
        // The first capture gives up on `first`, whose copy lands while the second capture waits
        // on `second`: that copy is undone, and neither it nor the restored clipboard is read.
        CaptureTargetProcess first;
        // Each target gets a text of its own, so a wrong result tells which application it came
        // from.
        QVERIFY(first.start(QStringLiteral("late"), QStringLiteral("first application's text")));
        setUserClipboard(userText);
        QTRY_COMPARE(clipboardText(), std::optional<QString>(userText));
        QCOMPARE(read(first.pid()), std::nullopt);

        CaptureTargetProcess second;
        QVERIFY(second.start(QStringLiteral("late"), QStringLiteral("second application's text")));
        QCoro::Task<std::optional<QString>> secondCapture
            = SelectionReader::shared().readSelectedTextFromProcess(second.pid());
        // Ctrl+C in its log means that the second capture has pressed the keys and now waits for a
        // copy. If `first` copied earlier, its copy could fall before that wait and miss the case.
        QTRY_COMPARE_WITH_TIMEOUT(second.keyPresses(), controlC, 10000);
        first.send("copy");
        QTRY_COMPARE(first.linesStartingWith(QStringLiteral("copied")).size(), 1);

        // `second` is not told to copy, so a text here would be wrong: either the copy of `first`
        // or the user's text put back over it.
        QCOMPARE(test::run(std::move(secondCapture)), std::nullopt);
        QTRY_COMPARE(clipboardText(), std::optional<QString>(userText));
    }

    void keystrokeWaitsForModifiersToBeReleased()
    {
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("no-menu")));
        QSignalSpy waiting(&SelectionReader::shared(), &SelectionReader::waitingForModifierRelease);

        // A held modifier would turn Ctrl+C into another shortcut, here Super+Ctrl+C, so the
        // capture has to hold its keys back and announce the wait by a signal.
        QVERIFY(test::setKeyDown("Super_L", true));
        QCoro::Task<std::optional<QString>> capture
            = SelectionReader::shared().readSelectedTextFromProcess(target.pid());
        QTRY_COMPARE_WITH_TIMEOUT(waiting.size(), 1, 10000);
        QVERIFY(target.settle());
        QCOMPARE(target.keyPresses(), QStringList { QStringLiteral("key-press Super_L 0x0") });
        // Released before the task is run to its end, since the capture sends its keys after the
        // release.
        QVERIFY(test::setKeyDown("Super_L", false));

        QCOMPARE(test::run(std::move(capture)), std::optional<QString>(selection));
        QVERIFY(target.settle());
        // The whole log in order: the last two entries equal `controlC`, so the c arrived as it
        // does in a plain Ctrl+C.
        QCOMPARE(target.keyPresses(),
            (QStringList { QStringLiteral("key-press Super_L 0x0"), QStringLiteral("key-press Control_L 0x0"),
                QStringLiteral("key-press c 0x4") }));
    }

    // Last: it ends the process's reader.
    void clipboardWeServeGoesToTheClipboardManagerAtTheEnd()
    {
        test::FakeClipboardManager manager;
        QVERIFY(manager.isRunning());
        CaptureTargetProcess target;
        QVERIFY(startWithUserClipboard(target, QStringLiteral("opaque")));
        // The target's copy has replaced the clipboard and the capture has put the user's text
        // back, so from here on the reader serves it. On X11 such data goes with its owner unless
        // a clipboard manager takes it over.
        QCOMPARE(read(target.pid()), std::optional<QString>(selection));

        // Nothing may use SelectionReader::shared() after this, so a new test that reads has to be
        // declared before this one.
        delete &SelectionReader::shared();

        QCOMPARE(manager.savedText(), userText);
    }
};

// Provides the application object that the clipboard and the window need.
QTEST_MAIN(SelectionReaderTest)
#include "tst_selectionreader.moc"
