// The capture-and-read flow on the test session's X display and accessibility bus, reading the
// selection of a real second application (capture_target).
#include "CaptureAppFixture.h"
#include "CaptureTargetProcess.h"
#include "FakeWorkspaceMonitor.h"
#include "TaskRunner.h"
#include "app/CaptureInProgressGuard.h"
#include "app/SelectionCaptureFlow.h"
#include "app/UserFacingErrorMessage.h"
#include "capture/SelectedTextCapture.h"
#include "capture/SelectionReader.h"
#include "capturetypes/CaptureError.h"
#include "platform/a11y/AccessibilityBus.h"
#include "platform/a11y/AccessibilityStatus.h"
#include "platform/x11/X11WorkspaceMonitor.h"

#include <QApplication>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// Handed to the X11WorkspaceMonitor in selectionBecomesTheCurrentReading, the one test here that
// watches the real display instead of a FakeWorkspaceMonitor.
const QString ownIdentifier = QStringLiteral("app.lectoria.Lectoria");

// Takes the expected text from userFacingErrorMessage itself, so the tests here pin which error
// case was recorded and not its wording.
QString messageFor(CaptureError::Case errorCase)
{
    return userFacingErrorMessage(CaptureError(errorCase));
}

bool accessibilityEnabled()
{
    return run(AccessibilityStatus::isEnabled());
}

// True only when the write reports success and a fresh read then agrees, so a test cannot go on
// from a state the desktop did not take up.
bool setAccessibility(bool enabled)
{
    return run(AccessibilityStatus::setEnabled(enabled)) && accessibilityEnabled() == enabled;
}

// Opens the user's INI file anew and reads the stored key, so it sees what was persisted. A key
// that was never written counts as false.
bool hasRequestedAccessibility()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lectoria"), QStringLiteral("Lectoria"))
        .value(hasRequestedAccessibilityPermissionKey, false)
        .toBool();
}

// One capture, as a trigger starts it: what the completion saw of the flag.
struct Capture {
    bool completed = false;
    // Starts at the failing value: a completion that never ran cannot pass for one that saw the
    // flag cleared.
    bool flagAtCompletion = true;
};

// Takes the in-progress guard itself and calls readSelectionAndPlay directly, which lets a test
// name the application or pass none. The completion writes to outcome by reference, so outcome
// must outlive it. A QVERIFY that fails here returns from this helper only; the calling test runs
// on to its own checks.
void capture(std::optional<RunningApplication> application, CaptureAppFixture& app, Capture& outcome)
{
    std::optional<CaptureInProgressGuard> guard = CaptureInProgressGuard::begin();
    QVERIFY(guard);
    // The guard moves into the flow, which must give it up before calling the completion: the
    // tests expect flagAtCompletion to be false.
    readSelectionAndPlay(std::move(application), *app.state, *app.windows, std::move(*guard), [&outcome] {
        outcome.completed = true;
        outcome.flagAtCompletion = isCaptureInProgress;
    });
    // Never before the call has returned.
    QVERIFY(!outcome.completed);
    // Runs the event loop while it waits, and goes on as soon as the completion has run; the 30
    // seconds are only the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(outcome.completed, 30000);
}

} // namespace

// The tests switch the session's real accessibility setting, so each one sets the state it needs
// first, and the state found at the start is put back at the end. Each test builds its own
// CaptureAppFixture on a workspace monitor that it also owns.
class SelectionCaptureFlowTest : public QObject {
    Q_OBJECT

private:
    bool m_accessibilityWasEnabled = false;

private Q_SLOTS:
    // A skip here skips every test in the class. The display is checked before the bus is asked
    // for its address, and an empty address after at most five seconds counts as no bus. The
    // setting is read last, before a test can change it.
    void initTestCase()
    {
        if (!SelectionReader::isSupported())
            QSKIP("Needs an X11 display (run inside scripts/test-session.sh).");
        if (run(AccessibilityBus::address(std::chrono::seconds(5))).isEmpty())
            QSKIP("Needs the accessibility bus (run inside scripts/test-session.sh).");
        m_accessibilityWasEnabled = accessibilityEnabled();
    }

    void cleanupTestCase()
    {
        // Checked again because QTest runs this function even after initTestCase has skipped.
        if (SelectionReader::isSupported())
            run(AccessibilityStatus::setEnabled(m_accessibilityWasEnabled));
    }

    // Runs before each test and each data row, so a capture left running by one shows up at the
    // start of the next.
    void init() { QVERIFY(!isCaptureInProgress); }

    // The hot key's road: the application the user worked in last, its selection a new reading at
    // the front of the library, current in the player, the mini player up; one capture at a time.
    void selectionBecomesTheCurrentReading()
    {
        QVERIFY(setAccessibility(true));
        CaptureTargetProcess target;
        // The blanks and line ends around the words are there to be trimmed: the stored text is
        // compared with the bare words below.
        QVERIFY(target.start(QStringLiteral("accessible"), QStringLiteral("\n  The selected words  \t")));
        X11WorkspaceMonitor workspace(ownIdentifier);
        CaptureAppFixture app(workspace);
        QVERIFY(app.loaded);
        // Planted so that the check for an empty error message further down proves that a
        // successful capture clears an older failure.
        app.state->setLastErrorMessage(QStringLiteral("An earlier failure"));
        ActiveApplicationTracker& tracker = app.windows->activeApplicationTracker();
        // The tracker hears of the target through window system events, so this waits until the
        // target's own process is the last external application. The optional is tested before it
        // is read, as it is empty until then.
        QTRY_VERIFY(
            tracker.lastExternalApplication() && tracker.lastExternalApplication()->processIdentifier == target.pid());
        const RunningApplication source = *tracker.lastExternalApplication();

        Capture outcome;
        QVERIFY(startSelectionCapture(*app.state, *app.windows, [&outcome] {
            outcome.completed = true;
            outcome.flagAtCompletion = isCaptureInProgress;
        }));
        QVERIFY(isCaptureInProgress);
        QVERIFY(!outcome.completed);
        // Refused while the first capture holds the flag; the single library item below confirms
        // that it left no reading.
        QVERIFY(!startSelectionCapture(*app.state, *app.windows));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.completed, 30000);
        QVERIFY(!outcome.flagAtCompletion);

        QCOMPARE(app.state->library().items().size(), 1);
        const LibraryItem item = app.state->library().items().first();
        QCOMPARE(item.source, TextCaptureRequest::Source::selectedText);
        QCOMPARE(item.title, source.localizedName->trimmed());
        QCOMPARE(item.sourceAppBundleID, source.bundleIdentifier);
        QCOMPARE(app.textOf(item), QStringLiteral("The selected words"));
        QCOMPARE(app.state->playback().item()->id, item.id);
        QCOMPARE(app.state->lastErrorMessage(), std::nullopt);
        QVERIFY(app.windows->isMiniPlayerVisible());
        QCOMPARE(app.sound.beeps, 0);
        QCOMPARE(app.failures().size(), 0);
        QVERIFY(!hasRequestedAccessibility());

        // The next press starts the next capture.
        QVERIFY(startSelectionCapture(*app.state, *app.windows));
        // The second capture has no completion to wait for, so the flag is watched instead. The
        // same words captured again make a second item and are not merged with the first.
        QTRY_VERIFY_WITH_TIMEOUT(!isCaptureInProgress, 30000);
        QTRY_COMPARE(app.state->library().items().size(), 2);
    }

    // Without accessibility: the failure recorded and shown, the user asked the first time only
    // whether to turn the desktop's assistive technologies on, nothing turned on while they decline,
    // the mini player as after a capture, and no beep.
    void withoutAccessibilityAsksOnce()
    {
        FakeWorkspaceMonitor workspace;
        workspace.frontmost = FakeWorkspaceMonitor::application(4343, QStringLiteral("org.example.Editor"));
        CaptureAppFixture app(workspace);
        QVERIFY(app.loaded);
        app.agreesToAccessibility = false;
        const QString message = messageFor(CaptureError::Case::accessibilityPermissionRequired);

        for (int attempt = 1; attempt <= 2; ++attempt) {
            // Set again in each round, so that both attempts start with accessibility off.
            QVERIFY(setAccessibility(false));
            // Hidden again so that each attempt has to bring it up itself; the count of showings
            // then equals the attempt number.
            app.windows->hideMiniPlayer();
            Capture outcome;
            capture(std::nullopt, app, outcome);
            QVERIFY(!outcome.flagAtCompletion);
            QCOMPARE(app.state->lastErrorMessage(), message);
            QVERIFY(hasRequestedAccessibility());
            // Asked before the completion ran.
            QCOMPARE(app.accessibilityQuestions, 1);
            QVERIFY(!accessibilityEnabled());
            QVERIFY(app.windows->isMiniPlayerVisible());
            QCOMPARE(app.miniPlayerShowings(), attempt);
            QCOMPARE(app.sound.beeps, 0);
            const QJsonArray failures = app.failures();
            // The log grows by one failure per attempt, while the question above stays at one for
            // both.
            QCOMPARE(failures.size(), attempt);
            QCOMPARE(failures.last()[QStringLiteral("domain")].toString(), CaptureError::domainName);
            QCOMPARE(failures.last()[QStringLiteral("code")].toInt(), 2);
        }
        QVERIFY(app.state->library().items().isEmpty());
    }

    void nothingToReadBeeps_data()
    {
        // The target's mode (none: no application at all), its selection, and the name it goes by
        // (none: the desktop's).
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<std::optional<QString>>("name");
        // The null mode is empty, so no target is started and the flow gets no application.
        QTest::newRow("no other application") << QString() << QString() << std::optional<QString>();
        // U+2028 is the Unicode line separator. It counts as white space too, so nothing is left
        // after trimming.
        QTest::newRow("blank selection") << QStringLiteral("accessible") << QStringLiteral(" \n\t\u2028 ")
                                         << std::optional<QString>();
        // The target does have words selected here, so only the name, blank once trimmed, can be
        // the reason for the failure.
        QTest::newRow("nameless application")
            << QStringLiteral("opaque") << QStringLiteral("Words") << std::optional<QString>(QStringLiteral(" \n "));
    }

    void nothingToReadBeeps()
    {
        QFETCH(QString, mode);
        QFETCH(QString, selection);
        QFETCH(std::optional<QString>, name);
        QVERIFY(setAccessibility(true));
        CaptureTargetProcess target;
        FakeWorkspaceMonitor workspace;
        // Only this application in front.
        workspace.frontmost = workspace.self();
        std::optional<RunningApplication> application;
        if (!mode.isEmpty()) {
            QVERIFY(target.start(mode, selection));
            application = RunningApplication { target.pid(), name ? *name : QStringLiteral("Capture Target"),
                QStringLiteral("org.example.CaptureTarget") };
        }
        CaptureAppFixture app(workspace);
        QVERIFY(app.loaded);

        Capture outcome;
        capture(application, app, outcome);
        QVERIFY(!outcome.flagAtCompletion);
        QCOMPARE(app.state->lastErrorMessage(), messageFor(CaptureError::Case::selectedTextUnavailable));
        // Unlike the missing accessibility permission, an empty result beeps once and leaves the
        // mini player down.
        QCOMPARE(app.sound.beeps, 1);
        QCOMPARE(app.failures().size(), 1);
        QVERIFY(app.state->library().items().isEmpty());
        QVERIFY(!app.windows->isMiniPlayerVisible());
        QVERIFY(!hasRequestedAccessibility());
        if (name) {
            // Nothing was asked of an application without a name.
            QVERIFY(target.settle());
            QCOMPARE(target.linesStartingWith(QStringLiteral("copied")), QStringList());
        }
    }

    // The selection is read, but the library makes no reading of it: its failure shown, and a beep.
    void refusedByTheLibraryBeeps()
    {
        QVERIFY(setAccessibility(true));
        CaptureTargetProcess target;
        QVERIFY(target.start(QStringLiteral("accessible")));
        FakeWorkspaceMonitor workspace;
        CaptureAppFixture app(workspace);
        QVERIFY(app.loaded);
        // Broken only after the fixture has loaded, so that the failure falls on storing the new
        // reading and not on start-up.
        QVERIFY(app.breakTextStorage());

        Capture outcome;
        capture(RunningApplication { target.pid(), QStringLiteral("Capture Target"), std::nullopt }, app, outcome);
        QVERIFY(!outcome.flagAtCompletion);
        QVERIFY(app.state->lastErrorMessage());
        QCOMPARE(app.failures().size(), 1);
        QCOMPARE(app.sound.beeps, 1);
        QVERIFY(app.state->library().items().isEmpty());
        QVERIFY(!app.windows->isMiniPlayerVisible());
    }
};

// The application object must exist before qExec, since the tests bring up windows. The result is
// zero only when no test failed, which makes it fit as the exit code.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SelectionCaptureFlowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selectioncaptureflow.moc"
