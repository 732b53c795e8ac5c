#include "windows/MiniPlayerPanelController.h"

#include "X11TestWindows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

using namespace lectoria;
using namespace lectoria::test;

namespace {

bool activate(unsigned long window)
{
    return xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window) });
}

constexpr unsigned long everyWorkspace = 0xFFFFFFFF;

} // namespace

class MiniPlayerPanelX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void shownWithoutTakingTheFocusAndAboveTheOthers();
    void savedFrameIsRestoredAtTheNextStart();
    void aClickOnAControlLeavesTheOtherApplicationActive();
    void spaceWorksWhileThePanelHoldsTheKeyboard();
    void draggedByItsBackgroundWithoutTakingTheFocus();

private:
    std::unique_ptr<QSettings> frameStore() const
    {
        return std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void MiniPlayerPanelX11Test::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X11 display with a window manager (run inside scripts/test-session.sh).");
    if (!hasXdotool())
        QSKIP("Needs xdotool (scripts/install-deps.sh).");
}

void MiniPlayerPanelX11Test::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void MiniPlayerPanelX11Test::shownWithoutTakingTheFocusAndAboveTheOthers()
{
    X11TestWindow editor;
    QVERIFY(editor.start(QStringLiteral("lectoria-editor"), QStringLiteral("LectoriaEditor")));
    QVERIFY(activate(editor.window()));

    const auto store = frameStore();
    MiniPlayerPanelController controller(
        {}, [] {}, store.get());
    QWidget* panel = controller.panelWidget();
    const unsigned long panelWindow = panel->winId();

    // Shown twice: the window manager forgets a hidden window's states, so each showing sets them.
    for (int showing = 1; showing <= 2; ++showing) {
        controller.placePanel();
        controller.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(X11Probe::syncWithWindowManager());
        QCoreApplication::processEvents();

        QCOMPARE(X11Probe::activeWindow(), editor.window());
        QVERIFY(!QGuiApplication::focusWindow());
        const QStringList states = X11Probe::atomNames(panelWindow, "_NET_WM_STATE");
        // On every workspace is the desktop number; window managers differ in what they make of the
        // sticky state, so it is not looked at.
        for (const char* state : { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" })
            QVERIFY2(states.contains(QLatin1String(state)), qPrintable(states.join(u' ')));
        QCOMPARE(X11Probe::cardinal(panelWindow, "_NET_WM_DESKTOP"), std::optional(everyWorkspace));

        // The user goes on working in the editor: it comes to the front, the panel stays above it.
        QVERIFY(activate(editor.window()));
        QVERIFY(X11Probe::syncWithWindowManager());
        const QList<unsigned long> stacking = X11Probe::stackingOrder();
        QVERIFY(stacking.contains(editor.window()));
        QVERIFY(stacking.indexOf(panelWindow) > stacking.indexOf(editor.window()));

        controller.orderOut();
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(X11Probe::syncWithWindowManager());
    }
}

void MiniPlayerPanelX11Test::savedFrameIsRestoredAtTheNextStart()
{
    const QPoint where(321, 234);
    {
        const auto store = frameStore();
        int closes = 0;
        MiniPlayerPanelController controller(
            {}, [&] { ++closes; }, store.get());
        controller.placePanel();
        controller.orderFront();
        QWidget* panel = controller.panelWidget();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->move(where);
        QVERIFY(X11Probe::syncWithWindowManager());
        QTRY_COMPARE(panel->frameGeometry().topLeft(), where);
        panel->close();
        QCOMPARE(closes, 1);
        store->sync();
    }

    const auto store = frameStore();
    MiniPlayerPanelController controller(
        {}, [] {}, store.get());
    QCOMPARE(controller.placePanel(), QRect(where, QSize(470, 300)));
    controller.orderFront();
    QWidget* panel = controller.panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QVERIFY(X11Probe::syncWithWindowManager());
    // Where the window manager has put it.
    QTRY_COMPARE(panel->frameGeometry(), QRect(where, QSize(470, 300)));
    QCOMPARE(panel->windowHandle()->geometry(), QRect(where, QSize(470, 300)));
}

namespace {

// Content with the panel's kinds of control: Read (no keyboard), the transport and the speed (focus
// policies of their own), and Space as the panel's key.
struct PanelControls {
    QPushButton* read = nullptr;
    QPushButton* play = nullptr;
    QPushButton* speed = nullptr;
    int reads = 0;
    int plays = 0;
    int speeds = 0;
    int spaces = 0;

    MiniPlayerPanelController::ContentFactory factory()
    {
        return [this](QWidget* panel) {
            auto* content = new QWidget(panel);
            auto* layout = new QHBoxLayout(content);
            read = new QPushButton(QStringLiteral("Read"), content);
            read->setFocusPolicy(Qt::NoFocus);
            play = new QPushButton(QStringLiteral("Play"), content);
            speed = new QPushButton(QStringLiteral("1×"), content);
            speed->setFocusPolicy(Qt::ClickFocus);
            layout->addWidget(read);
            layout->addWidget(play);
            layout->addWidget(speed);
            QObject::connect(read, &QPushButton::pressed, [this] { ++reads; });
            QObject::connect(play, &QPushButton::clicked, [this] { ++plays; });
            QObject::connect(speed, &QPushButton::clicked, [this] { ++speeds; });
            auto* space = new QShortcut(QKeySequence(Qt::Key_Space), content);
            QObject::connect(space, &QShortcut::activated, [this] { ++spaces; });
            return content;
        };
    }
};

bool click(QWidget* control)
{
    const QPoint centre = control->mapToGlobal(control->rect().center());
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
        QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1") });
}

} // namespace

// Every control acts on the first click into the panel, and the application the user works in keeps
// the keyboard: the keys typed next and the next Super+E are its own.
void MiniPlayerPanelX11Test::aClickOnAControlLeavesTheOtherApplicationActive()
{
    X11TestWindow editor;
    QVERIFY(editor.start(QStringLiteral("lectoria-editor"), QStringLiteral("LectoriaEditor")));
    QVERIFY(activate(editor.window()));

    const auto store = frameStore();
    PanelControls controls;
    MiniPlayerPanelController controller(
        controls.factory(), [] {}, store.get());
    controller.placePanel();
    controller.orderFront();
    QWidget* panel = controller.panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QVERIFY(X11Probe::syncWithWindowManager());
    QCOMPARE(X11Probe::activeWindow(), editor.window());

    const auto editorKeepsTheKeyboard = [&] {
        if (!X11Probe::syncWithWindowManager())
            return false;
        QCoreApplication::processEvents();
        return X11Probe::activeWindow() == editor.window() && !QGuiApplication::focusWindow();
    };

    // Read, then the controls with focus policies of their own, Play twice.
    const QList<std::pair<QPushButton*, int*>> clicks { { controls.read, &controls.reads },
        { controls.play, &controls.plays }, { controls.speed, &controls.speeds }, { controls.play, &controls.plays } };
    for (const auto& [control, count] : clicks) {
        const int before = *count;
        QVERIFY(click(control));
        QTRY_COMPARE(*count, before + 1);
        QVERIFY2(editorKeepsTheKeyboard(), qPrintable(control->text()));
    }
    // The next key is the editor's, not the panel's.
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("space") }));
    QVERIFY(editorKeepsTheKeyboard());
    QTest::qWait(100);
    QCOMPARE(controls.spaces, 0);
    QVERIFY(!panel->isActiveWindow());
}

// Shown in place of a window of Lectoria the user was in, the panel holds the keyboard: its Space
// works, also after a click on a control, until the user goes back to another application.
void MiniPlayerPanelX11Test::spaceWorksWhileThePanelHoldsTheKeyboard()
{
    X11TestWindow editor;
    QVERIFY(editor.start(QStringLiteral("lectoria-editor"), QStringLiteral("LectoriaEditor")));
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Lectoria"));
    mainWindow.resize(300, 200);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    QVERIFY(activate(mainWindow.winId()));
    QTRY_VERIFY(mainWindow.isActiveWindow());

    const auto store = frameStore();
    PanelControls controls;
    MiniPlayerPanelController controller(
        controls.factory(), [] {}, store.get());
    controller.placePanel();
    controller.orderFront();
    mainWindow.hide();
    QWidget* panel = controller.panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QTRY_VERIFY(panel->isActiveWindow());

    QVERIFY(click(controls.play));
    QTRY_COMPARE(controls.plays, 1);
    QVERIFY(X11Probe::syncWithWindowManager());
    QTRY_VERIFY(panel->isActiveWindow());
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("space") }));
    QTRY_COMPARE(controls.spaces, 1);

    // Back in the editor, a click on a control leaves it there.
    QVERIFY(activate(editor.window()));
    QTRY_VERIFY(!panel->isActiveWindow());
    QVERIFY(click(controls.play));
    QTRY_COMPARE(controls.plays, 2);
    QVERIFY(X11Probe::syncWithWindowManager());
    QCoreApplication::processEvents();
    QCOMPARE(X11Probe::activeWindow(), editor.window());
    QVERIFY(!QGuiApplication::focusWindow());
}

void MiniPlayerPanelX11Test::draggedByItsBackgroundWithoutTakingTheFocus()
{
    X11TestWindow editor;
    QVERIFY(editor.start(QStringLiteral("lectoria-editor"), QStringLiteral("LectoriaEditor")));
    QVERIFY(activate(editor.window()));

    const auto store = frameStore();
    store->setValue(MiniPlayerPanelController::frameKey, QRect(200, 200, 470, 300));
    MiniPlayerPanelController controller(
        {}, [] {}, store.get());
    controller.placePanel();
    controller.orderFront();
    QWidget* panel = controller.panelWidget();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QVERIFY(X11Probe::syncWithWindowManager());
    QTRY_COMPARE(panel->frameGeometry().topLeft(), QPoint(200, 200));

    // The first press into the panel, on its background, moves it with the pointer.
    const QString x = QString::number(200 + 20);
    const QString y = QString::number(200 + 20);
    QVERIFY(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), x, y }));
    QVERIFY(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }));
    for (int step = 1; step <= 4; ++step) {
        QVERIFY(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(220 + 30 * step),
            QString::number(220 + 20 * step) }));
    }
    QVERIFY(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }));
    QTRY_COMPARE(panel->frameGeometry().topLeft(), QPoint(320, 280));
    QVERIFY(X11Probe::syncWithWindowManager());
    QCOMPARE(X11Probe::activeWindow(), editor.window());
    // Where it was left is where it comes back.
    QTRY_COMPARE(store->value(MiniPlayerPanelController::frameKey).toRect(), QRect(320, 280, 470, 300));
}

QTEST_MAIN(MiniPlayerPanelX11Test)
#include "tst_miniplayerpanel_x11.moc"
