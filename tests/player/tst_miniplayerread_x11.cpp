// The Read button of the mini player in its real panel, over the real capture flow: another
// application with a selection keeps the focus while one press reads its selection.
#include "CaptureAppFixture.h"
#include "CaptureTargetProcess.h"
#include "TaskRunner.h"
#include "X11TestWindows.h"
#include "app/CaptureInProgressGuard.h"
#include "capture/SelectionReader.h"
#include "platform/a11y/AccessibilityBus.h"
#include "platform/a11y/AccessibilityStatus.h"
#include "platform/x11/X11WorkspaceMonitor.h"
#include "player/MiniPlayerReadButton.h"
#include "player/MiniPlayerView.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/WindowOpener.h"
#include "ui/readers/PlaybackReader.h"
#include "windows/MiniPlayerPanelController.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// Swallows both requests, so nothing the player asks of it can open a window or take the focus
// from the target application during the test.
class QuietWindowOpener final : public WindowOpener {
public:
    void openWindow(const QString&) override { }
    void activateApplication() override { }
};

} // namespace

class MiniPlayerReadX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void onePressReadsTheSelectionOfTheApplicationInFront();

private:
    // The state found before the test turns accessibility on. cleanupTestCase puts it back.
    bool m_accessibilityWasEnabled = false;
};

void MiniPlayerReadX11Test::initTestCase()
{
    if (!SelectionReader::isSupported())
        QSKIP("Needs an X11 display (run inside scripts/test-session.sh).");
    if (!hasXdotool())
        QSKIP("Needs xdotool (scripts/install-deps.sh).");
    // The address is awaited for up to five seconds. An empty answer counts as no bus and skips
    // the test instead of failing it.
    if (run(AccessibilityBus::address(std::chrono::seconds(5))).isEmpty())
        QSKIP("Needs the accessibility bus (run inside scripts/test-session.sh).");
    m_accessibilityWasEnabled = run(AccessibilityStatus::isEnabled());
}

void MiniPlayerReadX11Test::cleanupTestCase()
{
    if (SelectionReader::isSupported())
        run(AccessibilityStatus::setEnabled(m_accessibilityWasEnabled));
}

// The target process takes the focus first, then the panel appears without taking it, and a real
// pointer click presses Read. The active window is compared with the target's before the click and
// again after the reading has started.
void MiniPlayerReadX11Test::onePressReadsTheSelectionOfTheApplicationInFront()
{
    QVERIFY(run(AccessibilityStatus::setEnabled(true)));
    CaptureTargetProcess target;
    // The two spaces at each end are there for the later comparison with "The selected words",
    // which passes only if the capture trims them.
    QVERIFY(target.start(QStringLiteral("accessible"), QStringLiteral("  The selected words  ")));
    const unsigned long targetWindow = X11Probe::activeWindow();
    QVERIFY(targetWindow);

    X11WorkspaceMonitor workspace(QStringLiteral("app.lectoria.Lectoria"));
    CaptureAppFixture app(workspace);
    QVERIFY(app.loaded);
    ActiveApplicationTracker& tracker = app.windows->activeApplicationTracker();
    // News of the activation arrives through the event loop, so the test waits until the tracker
    // names the target. A click sent earlier could find no application to read from.
    QTRY_VERIFY(
        tracker.lastExternalApplication() && tracker.lastExternalApplication()->processIdentifier == target.pid());

    AppIcons appIcons([](const QString&) { return std::optional<QIcon>(); });
    QuietWindowOpener opener;
    QTemporaryDir folder;
    QSettings frameStore(folder.filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    // Written before the controller gets the store, so that a saved frame is already there when
    // the panel is placed.
    frameStore.setValue(
        MiniPlayerPanelController::frameKey, QRect(QPoint(560, 120), MiniPlayerPanelController::panelSize));
    MiniPlayerPanelController controller(
        MiniPlayerView::contentFactory(MiniPlayerEnvironment::from(*app.state, *app.windows, appIcons, &opener,
            MiniPlayerEnvironment::selectionCaptureFlow(*app.state, *app.windows))),
        [] {}, &frameStore);
    auto* view = controller.panelWidget()->findChild<MiniPlayerView*>();
    QVERIFY(view);
    controller.placePanel();
    controller.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(controller.panelWidget()));
    // The active window is read only after the window manager has caught up, as a focus change
    // still on its way would otherwise go unnoticed.
    QVERIFY(X11Probe::syncWithWindowManager());
    QCOMPARE(X11Probe::activeWindow(), targetWindow);

    MiniPlayerReadButton* read = view->readButton();
    // Screen coordinates, because xdotool moves the real pointer. Its --sync option holds the
    // click back until the pointer has arrived.
    const QPoint centre = read->mapToGlobal(read->rect().center());
    QVERIFY(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
        QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1") }));

    // The capture goes on after the click, so the item is awaited first and then the end of the
    // capture flag, each for up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(app.state->library().items().size(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!isCaptureInProgress, 30000);
    const LibraryItem item = app.state->library().items().first();
    QCOMPARE(app.textOf(item), QStringLiteral("The selected words"));
    QCOMPARE(app.state->playback().item()->id, item.id);
    QCOMPARE(app.state->lastErrorMessage(), std::nullopt);
    QCOMPARE(app.sound.beeps, 0);
    // The mini player shows the new reading, and the application read from is still in front.
    QTRY_COMPARE_WITH_TIMEOUT(view->reader()->choice(), std::optional(PlaybackReader::Choice::text), 30000);
    QVERIFY(X11Probe::syncWithWindowManager());
    QCOMPARE(X11Probe::activeWindow(), targetWindow);
    // Qt reports a focus window only if it belongs to this process, so null means that neither the
    // panel nor another window of the player took the focus.
    QVERIFY(!QGuiApplication::focusWindow());
}

QTEST_MAIN(MiniPlayerReadX11Test)
#include "tst_miniplayerread_x11.moc"
