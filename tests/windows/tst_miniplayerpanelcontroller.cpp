/*
 * Checks where the mini player panel is placed, how it is kept on a screen, and when its frame is
 * saved. The pure geometry is tested on made-up screens; the other tests run a real controller
 * against the primary screen, with frames passing through a QSettings file that is new for each
 * test and row. One test goes through WindowManager to cover a panel that is closed and built
 * anew. The size is 470 by 300 throughout, so expected values differ in position alone.
 */
#include "windows/MiniPlayerPanelController.h"

#include "FakeWorkspaceMonitor.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QTest>

using namespace lectoria;

class MiniPlayerPanelControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void keptOnScreen_data();
    void keptOnScreen();
    void firstPlacement_data();
    void firstPlacement();
    void hidingKeepsThePanelAndClosingReportsOnce();
    void aClosedPanelIsBuiltAgainWhereItWas();
    void backgroundDragMovesThePanel();
    void screenChangesMoveOnlyAVisiblePanel();

private:
    // Each call opens another QSettings on the same file, so one object can write a frame and a
    // later one read it, as across two starts. The caller owns it and must keep it alive as long
    // as the controller that gets its raw pointer.
    std::unique_ptr<QSettings> frameStore() const
    {
        return std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    }
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Top-left corner that centres a 470 by 300 panel in the available area, with halves rounded
    // by integer division. An area of 800 by 600 at (0, 0) gives (165, 150).
    static QPoint centredOrigin()
    {
        return screen().topLeft() + QPoint((screen().width() - 470) / 2, (screen().height() - 300) / 2);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void MiniPlayerPanelControllerTest::init()
{
    // Runs before each test function and each data row. Replacing the directory deletes the former
    // one with its settings file, so no frame leaks from one row into the next.
    m_dir = std::make_unique<QTemporaryDir>();
}

void MiniPlayerPanelControllerTest::keptOnScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");

    // Two screens side by side: the left covers x 0 to 999, the right 1000 to 1999.
    const QRect left(0, 0, 1000, 800);
    const QRect right(1000, 0, 1000, 800);
    const QSize panel(470, 300);

    QTest::newRow("inside one screen") << QRect(QPoint(100, 100), panel) << QList { left, right }
                                       << QRect(QPoint(100, 100), panel);
    // The panel spans x 700 to 1169. The left screen holds the larger part, so the panel moves
    // until its right edge fits: 1000 - 470 = 530.
    QTest::newRow("300 on the first, 170 on the second")
        << QRect(QPoint(700, 100), panel) << QList { left, right } << QRect(QPoint(530, 100), panel);
    // Only 100 columns lie on the left screen and 370 on the right, so the panel moves right to x
    // = 1000.
    QTest::newRow("more on the second") << QRect(QPoint(900, 100), panel) << QList { left, right }
                                        << QRect(QPoint(1000, 100), panel);
    // From x = 765 each screen holds 235 columns. The tie goes to the screen listed first, and the
    // next row swaps the list to show that order decides, not position.
    QTest::newRow("equal overlaps: the earlier screen")
        << QRect(QPoint(765, 100), panel) << QList { left, right } << QRect(QPoint(530, 100), panel);
    QTest::newRow("equal overlaps, screens the other way round")
        << QRect(QPoint(765, 100), panel) << QList { right, left } << QRect(QPoint(1000, 100), panel);
    QTest::newRow("above the top edge") << QRect(QPoint(100, -50), panel) << QList { left }
                                        << QRect(QPoint(100, 0), panel);
    // The bottom edge would be at 1000 on a screen 800 high, so y becomes 800 - 300 = 500.
    QTest::newRow("below the bottom edge")
        << QRect(QPoint(100, 700), panel) << QList { left } << QRect(QPoint(100, 500), panel);
    QTest::newRow("under a top bar") << QRect(QPoint(100, 10), panel) << QList { QRect(0, 32, 1000, 768) }
                                     << QRect(QPoint(100, 32), panel);
    // The panel cannot fit into 400 by 200, so right and top win: x = 400 - 470 = -70 and y = 30,
    // leaving the left and bottom edges outside.
    QTest::newRow("larger than the screen: right and top edges inside")
        << QRect(QPoint(50, 50), panel) << QList { QRect(0, 30, 400, 200) } << QRect(QPoint(-70, 30), panel);
    QTest::newRow("off every screen: centred")
        << QRect(QPoint(5000, 5000), panel) << QList { left, right } << QRect(QPoint(165, 150), panel);
    // The right screen's last column is 1999, so a panel starting at 2000 shares no pixel with it
    // and counts as off every screen.
    QTest::newRow("touching a screen only at its edge: centred")
        << QRect(QPoint(2000, 100), panel) << QList { left, right } << QRect(QPoint(165, 150), panel);
}

void MiniPlayerPanelControllerTest::keptOnScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    // The last argument is the area used for centring when no screen overlaps. Its size differs
    // from the screens', so (165, 150) can come from it alone; centring on the left screen would
    // give (265, 250).
    QCOMPARE(MiniPlayerPanelController::keptOnScreen(frame, screens, QRect(0, 0, 800, 600)), expected);
}

void MiniPlayerPanelControllerTest::firstPlacement_data()
{
    QTest::addColumn<QVariant>("saved");
    QTest::addColumn<QPoint>("expected"); // (-1, -1): centred

    const QPoint centred(-1, -1);
    QTest::newRow("nothing saved") << QVariant() << centred;
    QTest::newRow("saved on the screen") << QVariant(QRect(40, 60, 470, 300)) << QPoint(40, 60);
    // Only the position is taken from a saved frame; the size stays 470 by 300.
    QTest::newRow("saved with another size") << QVariant(QRect(40, 60, 200, 100)) << QPoint(40, 60);
    QTest::newRow("saved on a screen that is gone") << QVariant(QRect(6000, 60, 470, 300)) << centred;
    QTest::newRow("saved partly off the screen") << QVariant(QRect(-100, 60, 470, 300)) << QPoint(0, 60);
    // A string does not convert to a rectangle, so the value counts as nothing saved.
    QTest::newRow("not a frame") << QVariant(QStringLiteral("garbage")) << centred;
}

void MiniPlayerPanelControllerTest::firstPlacement()
{
    QFETCH(QVariant, saved);
    QFETCH(QPoint, expected);
    // The marker is resolved here because the centre depends on the screen the test runs on.
    if (expected == QPoint(-1, -1))
        expected = centredOrigin();
    {
        // Written through a settings object of its own that is gone before the controller gets
        // another, like a frame left by an earlier start.
        const auto store = frameStore();
        if (saved.isValid())
            store->setValue(MiniPlayerPanelController::frameKey, saved);
    }

    const auto store = frameStore();
    MiniPlayerPanelController controller(
        {}, [] {}, store.get());
    QVERIFY(!controller.hasPlacedPanel());
    const QRect placed = controller.placePanel();
    QVERIFY(controller.hasPlacedPanel());
    QCOMPARE(placed, QRect(expected, QSize(470, 300)));
    QCOMPARE(controller.panelWidget()->frameGeometry(), placed);

    // Only the first placement reads the saved frame.
    store->setValue(MiniPlayerPanelController::frameKey, QRect(10, 10, 470, 300));
    QCOMPARE(controller.placePanel(), placed);
}

void MiniPlayerPanelControllerTest::hidingKeepsThePanelAndClosingReportsOnce()
{
    const auto store = frameStore();
    int closes = 0;
    MiniPlayerPanelController controller(
        {}, [&] { ++closes; }, store.get());
    controller.placePanel();
    controller.orderFront();
    QWidget* panel = controller.panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QCOMPARE(panel->size(), QSize(470, 300));
    QCOMPARE(panel->windowTitle(), QStringLiteral("Lectoria"));

    // Hiding is not closing: the callback stays silent and the same widget is kept for the next
    // showing.
    controller.orderOut();
    QVERIFY(!panel->isVisible());
    QCOMPARE(closes, 0);
    QCOMPARE(controller.panelWidget(), panel);

    controller.orderFront();
    panel->move(50, 70);
    panel->close();
    // Both the callback and the saved frame are checked without running the event loop, so they
    // must be done by the time close() returns.
    QCOMPARE(closes, 1);
    QCOMPARE(store->value(MiniPlayerPanelController::frameKey).toRect(), QRect(50, 70, 470, 300));
}

void MiniPlayerPanelControllerTest::aClosedPanelIsBuiltAgainWhereItWas()
{
    // Declared before the manager and so destroyed after it, because the panel factory keeps the
    // raw pointer.
    const auto store = frameStore();
    test::FakeWorkspaceMonitor workspace;
    WindowManager manager(workspace, [] { return DesktopAppSettings(); });
    // Without the animation, the manager's state can be checked directly after each call.
    manager.setMorphAnimated(false);
    int contents = 0;
    manager.setMiniPlayerPanelFactory(MiniPlayerPanelController::factory(
        [&](QWidget* panel) {
            ++contents;
            auto* content = new QLabel(QStringLiteral("Mini player"), panel);
            content->setAccessibleName(content->text());
            return content;
        },
        store.get()));

    manager.showMiniPlayer();
    // A guarded pointer, to see when the controller is really deleted. After the close the manager
    // lets go of it at once, but the deletion may need a turn of the event loop, hence the
    // QTRY_VERIFY below.
    QPointer<AbstractMiniPlayerPanelController> first = manager.miniPlayerPanelController();
    QVERIFY(first);
    QWidget* panel = static_cast<MiniPlayerPanelController*>(first.data())->panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QCOMPARE(panel->frameGeometry().topLeft(), centredOrigin());
    panel->move(30, 40);

    panel->close();
    QVERIFY(!manager.isMiniPlayerVisible());
    QVERIFY(!manager.miniPlayerPanelController());
    QTRY_VERIFY(!first);

    manager.showMiniPlayer();
    auto* second = static_cast<MiniPlayerPanelController*>(manager.miniPlayerPanelController());
    QVERIFY(second);
    // The content was made a second time, so this is a new panel; its position can only have come
    // from the store.
    QCOMPARE(contents, 2);
    QVERIFY(second->panelWidget()->isVisible());
    QCOMPARE(second->panelWidget()->frameGeometry(), QRect(30, 40, 470, 300));
}

void MiniPlayerPanelControllerTest::backgroundDragMovesThePanel()
{
    const auto store = frameStore();
    MiniPlayerPanelController controller(
        {}, [] {}, store.get());
    controller.placePanel();
    controller.orderFront();
    QWidget* panel = controller.panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    const QPoint start = panel->pos();

    // A press on content that does not take it (the placeholder's title) reaches the panel.
    auto* title = panel->findChild<QLabel*>();
    QVERIFY(title);
    // The pointer goes from (5, 5) to (65, 35) within the title, so the panel must move by (60,
    // 30), and its new frame must be stored once the button is released.
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(title, QPoint(65, 35));
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(65, 35));
    QCOMPARE(panel->pos(), start + QPoint(60, 30));
    QCOMPARE(
        store->value(MiniPlayerPanelController::frameKey).toRect(), QRect(start + QPoint(60, 30), QSize(470, 300)));
}

void MiniPlayerPanelControllerTest::screenChangesMoveOnlyAVisiblePanel()
{
    const auto store = frameStore();
    MiniPlayerPanelController controller(
        {}, [] {}, store.get());
    controller.placePanel();
    controller.orderFront();
    QWidget* panel = controller.panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QScreen* display = QGuiApplication::primaryScreen();
    const QPoint inside = screen().topLeft() + QPoint(40, 30);
    // QRect::right() is the last column inside, so 101 columns of the panel stay on the screen. On
    // a screen 800 wide from x = 0 this is x = 699, and the pulled-in position below is 799 + 1 -
    // 470 = 330.
    const QPoint straddling(screen().right() - 100, screen().top() + 30);
    const QPoint pulledIn(screen().right() + 1 - 470, screen().top() + 30);

    // Inside the screen: a change of displays leaves it alone.
    panel->move(inside);
    // The signal is emitted by hand with the geometry unchanged, which makes the controller check
    // its panel without a real change of displays. The next step uses geometryChanged, so both
    // signals are covered.
    Q_EMIT display->availableGeometryChanged(display->availableGeometry());
    QCOMPARE(panel->pos(), inside);

    // Partly off the screen while shown: pulled back in at once.
    panel->move(straddling);
    Q_EMIT display->geometryChanged(display->geometry());
    QCOMPARE(panel->pos(), pulledIn);

    // Hidden: left where it is until it is shown again.
    controller.orderOut();
    panel->move(straddling);
    Q_EMIT display->availableGeometryChanged(display->availableGeometry());
    QCOMPARE(panel->pos(), straddling);
    // Placing the panel again applies the correction that was held back while it was hidden.
    QCOMPARE(controller.placePanel(), QRect(pulledIn, QSize(470, 300)));
}

QTEST_MAIN(MiniPlayerPanelControllerTest)
#include "tst_miniplayerpanelcontroller.moc"
