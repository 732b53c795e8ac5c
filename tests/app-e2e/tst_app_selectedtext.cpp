#include "CaptureTargetProcess.h"
#include "LectoriaSession.h"
#include "MiniPlayerProbe.h"
#include "ReadingWatch.h"
#include "SinkListener.h"
#include "StoredLibrary.h"
#include "TaskRunner.h"
#include "TerminalWithJob.h"
#include "UserInput.h"
#include "WebBrowser.h"

#include "capturetypes/CaptureError.h"
#include "platform/a11y/AccessibilityStatus.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lectoria::test;

namespace {

const QString address = QStringLiteral("grace@example.org");
// What the user copied before, in whatever application: it must still be there for the next paste.
const QString earlierCopy = QStringLiteral("An address copied an hour ago");

// How many times the application logged that it found no selected text.
int nothingSelectedFailures(const AppHome& home)
{
    int count = 0;
    for (const QJsonValue& failure : storedlibrary::failures(home)) {
        const QJsonObject object = failure.toObject();
        count += object.value(QStringLiteral("domain")).toString() == lectoria::CaptureError::domainName
            && object.value(QStringLiteral("code")).toInt()
                == int(lectoria::CaptureError::Case::selectedTextUnavailable);
    }
    return count;
}

} // namespace

// Text selected in another application and read with Super+E: the mini player appears over that
// application without taking its focus and reads the selection aloud, and the user's clipboard holds
// what it held before, however the selection had to be read.
class SelectedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void superEReadsTheSelection_data();
    void superEReadsTheSelection();
    void aClickInTheMiniPlayerLeavesTheApplicationItsKeys();
    void superEOverATerminalLeavesItsJobRunning();
    void superEOverAClearedSelectionReadsNothing();
    void superEReadsAWebPageAsItShows();
    // Last: it quits the program.
    void superEAfterOneWithNothingSelected_data();
    void superEAfterOneWithNothingSelected();
    void cleanup();
    void cleanupTestCase();

private:
    std::unique_ptr<LectoriaSession> m_session;
    std::optional<bool> m_accessibilityWasOn;
};

void SelectedTextTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    // The user's desktop lets assistive programs read other applications (the first capture on a
    // desktop without it only asks for it).
    m_accessibilityWasOn = run(lectoria::AccessibilityStatus::isEnabled());
    QVERIFY(run(lectoria::AccessibilityStatus::setEnabled(true)));
    m_session = std::make_unique<LectoriaSession>();
    QVERIFY(m_session->isServing());
    QVERIFY(m_session->start());
    QVERIFY(m_session->signInFromSignInWindow(address));
    // The user works in other applications: Lectoria's window is closed (the program stays).
    QVERIFY(closeMainWindow(m_session->app()));
    // Nothing has been read yet: no mini player.
    QVERIFY(!MiniPlayerProbe(m_session->app()).panel());
}

void SelectedTextTest::cleanup()
{
    // The program's output so far, for the case that failed.
    if (QTest::currentTestFailed() && m_session)
        qWarning("Output of lectoria:\n%s", m_session->app().output().constData());
}

void SelectedTextTest::cleanupTestCase()
{
    m_session.reset();
    if (m_accessibilityWasOn)
        run(lectoria::AccessibilityStatus::setEnabled(*m_accessibilityWasOn));
}

void SelectedTextTest::superEReadsTheSelection_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("selection");
    // How the selection reaches Lectoria: the accessibility bus, the application's Copy menu item,
    // or a copy key press sent to an application without a menu; the last two go through the clipboard.
    QTest::newRow("accessible text") << QStringLiteral("accessible")
                                     << QStringLiteral("Quiet rivers carry old songs down to the sea.");
    QTest::newRow("Copy menu item") << QStringLiteral("opaque")
                                    << QStringLiteral("The baker left warm bread on every doorstep before dawn.");
    QTest::newRow("copy key") << QStringLiteral("no-menu")
                              << QStringLiteral("Seven lanterns swayed above the harbour in the evening wind.");
}

void SelectedTextTest::superEReadsTheSelection()
{
    QFETCH(QString, mode);
    QFETCH(QString, selection);
    AppUnderTest& app = m_session->app();
    MiniPlayerProbe miniPlayer(app);

    CaptureTargetProcess target;
    QVERIFY(target.start(mode, selection));
    target.send("hold " + earlierCopy.toUtf8());
    QVERIFY(target.settle());
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();
    SinkListener listener;
    QVERIFY(listener.start());

    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));

    // The selection became the newest reading of the library, and the mini player shows it.
    QVERIFY(waitUntil([&] { return storedReadings(m_session->home()).size() == readingsBefore + 1; }));
    const QJsonObject reading = storedReadings(m_session->home()).first().toObject();
    QCOMPARE(reading.value(QStringLiteral("source")).toString(), QStringLiteral("selectedText"));
    QCOMPARE(storedlibrary::text(m_session->home(), reading), selection);
    QVERIFY(miniPlayer.waitForTitle(reading.value(QStringLiteral("title")).toString()));
    // Shown over the application the user works in, which keeps the focus.
    QVERIFY(userinput::hasFocus(target.pid()));

    // Play in the mini player reads it aloud, and still the focus stays where it was.
    QVERIFY(miniPlayer.press(QStringLiteral("Play")));
    QVERIFY2(waitUntil([&] { return listener.loudSeconds() > 0.5; }), "the selection was never heard");
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Pause")));
    QVERIFY(userinput::hasFocus(target.pid()));
    QVERIFY(miniPlayer.press(QStringLiteral("Pause")));
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Play")));

    // A paste in the application gets what the user copied before (put back once the copy was read).
    const QString restored = QStringLiteral("clipboard ") + earlierCopy;
    QVERIFY2(waitUntil([&] {
        target.send("show-clipboard");
        return target.settle() && target.linesStartingWith(QStringLiteral("clipboard ")).constLast() == restored;
    }),
        qPrintable(target.linesStartingWith(QStringLiteral("clipboard ")).join(u'\n')));
}

// The user clicks the mini player's controls with the pointer while working in another application:
// each control acts at the first click, the application keeps the keyboard (the next key is typed
// there), and the next Super+E reads from it again.
void SelectedTextTest::aClickInTheMiniPlayerLeavesTheApplicationItsKeys()
{
    AppUnderTest& app = m_session->app();
    MiniPlayerProbe miniPlayer(app);
    CaptureTargetProcess target;
    const QString selection = QStringLiteral("A heron waited by the reeds until the fog lifted.");
    QVERIFY(target.start(QStringLiteral("accessible"), selection));
    QVERIFY(target.settle());
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();
    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));
    QVERIFY(waitUntil([&] { return storedReadings(m_session->home()).size() == readingsBefore + 1; }));
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Play")));
    QVERIFY(userinput::hasFocus(target.pid()));

    const auto typedThere = [&](const QString& key) {
        const qsizetype before = target.keyPresses().filter(QStringLiteral("key-press ") + key + u' ').size();
        return userinput::pressKeys(key) && waitUntil([&] {
            return target.settle()
                && target.keyPresses().filter(QStringLiteral("key-press ") + key + u' ').size() == before + 1;
        });
    };
    QVERIFY(miniPlayer.click(QStringLiteral("Play")));
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Pause")));
    QVERIFY(userinput::hasFocus(target.pid()));
    QVERIFY2(typedThere(QStringLiteral("x")), "the key after a click on Play never reached the application");
    QVERIFY(miniPlayer.click(QStringLiteral("Pause")));
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Play")));
    QVERIFY(userinput::hasFocus(target.pid()));
    QVERIFY2(typedThere(QStringLiteral("y")), "the key after a click on Pause never reached the application");

    // The next Super+E reads the application's selection again.
    target.send("select");
    QVERIFY(target.settle());
    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));
    QVERIFY2(waitUntil([&] { return storedReadings(m_session->home()).size() == readingsBefore + 2; }),
        "Super+E after the clicks read nothing");
    QCOMPARE(storedlibrary::text(m_session->home(), storedReadings(m_session->home()).first().toObject()), selection);
}

// Super+E while a command runs in a terminal that accessibility does not see, with nothing selected
// there: nothing is read, and the command runs on, never interrupted.
void SelectedTextTest::superEOverATerminalLeavesItsJobRunning()
{
    if (!TerminalWithJob::isAvailable())
        QSKIP("Needs xterm and xdotool (scripts/install-deps.sh).");
    TerminalWithJob terminal;
    QVERIFY(terminal.start());
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();
    const int failuresBefore = nothingSelectedFailures(m_session->home());

    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));

    QVERIFY(waitUntil([&] { return nothingSelectedFailures(m_session->home()) == failuresBefore + 1; }));
    QCOMPARE(storedReadings(m_session->home()).size(), readingsBefore);
    QVERIFY(terminal.keepsRunning());
    // The user's own Ctrl+C, after the capture, is the first interrupt the command gets.
    QCOMPARE(terminal.interrupts(), 0);
    QVERIFY(terminal.interrupt());
    QCOMPARE(terminal.interrupts(), 1);
}

// Text selected with the mouse in an editor, the selection then cleared with a click: the editor
// still offers the old words as the PRIMARY selection, but Super+E reads nothing, and the clipboard
// keeps what the user copied before.
void SelectedTextTest::superEOverAClearedSelectionReadsNothing()
{
    CaptureTargetProcess target;
    QVERIFY(target.start(QStringLiteral("editor"), QStringLiteral("Words selected a moment ago")));
    target.send("hold " + earlierCopy.toUtf8());
    target.send("area");
    QVERIFY(target.settle());
    const QStringList area = target.linesStartingWith(QStringLiteral("area ")).value(0).split(u' ');
    QCOMPARE(area.size(), 5);
    const QPoint topLeft(area.at(1).toInt(), area.at(2).toInt());
    // Along the first line, then a click at its start.
    QVERIFY(userinput::drag(topLeft + QPoint(20, 12), topLeft + QPoint(260, 12)));
    QVERIFY(userinput::click(topLeft + QPoint(8, 12)));
    // What a middle click would paste: the words once selected, still the editor's.
    QVERIFY(waitUntil([&] {
        target.send("show-primary");
        const QStringList shown
            = target.settle() ? target.linesStartingWith(QStringLiteral("primary ")) : QStringList();
        return !shown.isEmpty() && shown.constLast().startsWith(QStringLiteral("primary own "))
            && shown.constLast().size() > 20;
    }));
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();
    const int failuresBefore = nothingSelectedFailures(m_session->home());

    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));

    QVERIFY(waitUntil([&] { return nothingSelectedFailures(m_session->home()) == failuresBefore + 1; }));
    QCOMPARE(storedReadings(m_session->home()).size(), readingsBefore);
    QVERIFY(target.settle());
    QCOMPARE(target.linesStartingWith(QStringLiteral("copied")), QStringList());
    QCOMPARE(target.keyPresses().filter(QStringLiteral("key-press c ")), QStringList());
    target.send("show-clipboard");
    QVERIFY(target.settle());
    QCOMPARE(
        target.linesStartingWith(QStringLiteral("clipboard ")).constLast(), QStringLiteral("clipboard ") + earlierCopy);
}

// A web page selected whole in the browser, whose document holds each paragraph, heading and link as
// an embedded object: Super+E reads the words the page shows, its paragraphs apart, never the
// document's stand-ins for them.
void SelectedTextTest::superEReadsAWebPageAsItShows()
{
    if (const QString reason = WebBrowser::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString page = WebBrowser::writeSamplePage(folder.path());
    QVERIFY(!page.isEmpty());
    AppUnderTest& app = m_session->app();
    QProcessEnvironment environment = m_session->home().environment();
    environment.insert(QStringLiteral("MOZ_ENABLE_WAYLAND"), QStringLiteral("0"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    WebBrowser browser;
    QVERIFY(browser.open(page, WebBrowser::samplePageTitle, environment, app.accessibility()));
    QVERIFY(userinput::activateWindowOf(browser.pid()));
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+a")));
    QVERIFY(browser.waitForSelection(app.accessibility()));
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();

    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));

    QVERIFY(waitUntil([&] { return storedReadings(m_session->home()).size() == readingsBefore + 1; }));
    const QJsonObject reading = storedReadings(m_session->home()).first().toObject();
    QCOMPARE(storedlibrary::text(m_session->home(), reading), WebBrowser::samplePageReading);
    QCOMPARE(reading.value(QStringLiteral("sourceAppBundleID")).toString(), QStringLiteral("firefox-esr"));
}

void SelectedTextTest::superEAfterOneWithNothingSelected_data()
{
    QTest::addColumn<QString>("emptyIn");
    // An editor whose Copy stays enabled copies nothing, so a late copy is watched for; a terminal is
    // only looked at.
    QTest::newRow("accessible editor") << QStringLiteral("editor");
    QTest::newRow("terminal") << QStringLiteral("terminal");
}

// Super+E with nothing selected, then Super+E on a real selection: the second is read as always, and
// Ctrl+Q then ends the program at once.
void SelectedTextTest::superEAfterOneWithNothingSelected()
{
    QFETCH(QString, emptyIn);
    if (emptyIn == u"terminal" && !TerminalWithJob::isAvailable())
        QSKIP("Needs xterm and xdotool (scripts/install-deps.sh).");
    // The program runs with its window closed, as the user works elsewhere.
    if (!m_session->app().isRunning()) {
        QVERIFY(m_session->start());
        QVERIFY(m_session->waitForMainWindow());
        QVERIFY(closeMainWindow(m_session->app()));
    }
    AppUnderTest& app = m_session->app();
    const int failuresBefore = nothingSelectedFailures(m_session->home());
    {
        CaptureTargetProcess editor;
        TerminalWithJob terminal;
        if (emptyIn == u"editor")
            QVERIFY(editor.start(QStringLiteral("accessible"), QString()));
        else
            QVERIFY(terminal.start());
        QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));
        QVERIFY(waitUntil([&] { return nothingSelectedFailures(m_session->home()) == failuresBefore + 1; }));
        // Past the first turns of the watch for a late copy.
        QTest::qWait(500);
    }

    const QString selection = QStringLiteral("A second try finds the words that are really selected.");
    CaptureTargetProcess target;
    QVERIFY(target.start(QStringLiteral("accessible"), selection));
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();
    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));
    QVERIFY(waitUntil([&] { return storedReadings(m_session->home()).size() == readingsBefore + 1; }, 20000));
    QCOMPARE(storedlibrary::text(m_session->home(), storedReadings(m_session->home()).first().toObject()), selection);

    // A second start shows the window, and Ctrl+Q there quits.
    QCOMPARE(app.startAgain({}), 0);
    QVERIFY(m_session->waitForMainWindow());
    QVERIFY(app.activateWindow());
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+q")));
    QVERIFY2(app.waitForExit(5000), "Ctrl+Q did not end the program within five seconds");
    QCOMPARE(app.exitCode(), 0);
}

QTEST_MAIN(SelectedTextTest)
#include "tst_app_selectedtext.moc"
