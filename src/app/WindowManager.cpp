/*
 * Switches the user between the main window and the mini-player panel, and publishes section, tab
 * and find-request changes to listeners. showMiniPlayer and showMainWindow either swap the windows
 * plainly or run a morph, which moves and fades them together. The saved main-window frame links
 * the two directions: morphIntoPanel stores it, and showMainWindow needs it to morph back. While
 * m_isMorphing is set, the show and hide calls return without effect, so each morph must end in
 * its finish step, which restores the borrowed window properties and clears the flag.
 */
#include "app/WindowManager.h"

#include "platform/x11/WorkspaceMonitor.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>
#include <memory>

namespace lectoria {

namespace {

// The curve starts at (0, 0) implicitly, and an easing curve must end at (1, 1), so only the two
// control points vary.
QEasingCurve cubicBezier(QPointF first, QPointF second)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// The desktop's standard timing curves.
QEasingCurve easeOut()
{
    return cubicBezier(QPointF(0, 0), QPointF(0.58, 1));
}

QEasingCurve easeInEaseOut()
{
    return cubicBezier(QPointF(0.42, 0), QPointF(0.58, 1));
}

// Frames include the window manager's decorations; a window is placed by its client area.
void setFrame(QWindow& window, const QRect& frame)
{
    // With margins of 1 left, right and bottom and 30 on top, a 400x300 frame at (100, 100) gives
    // a 398x269 client area at (101, 130). A frame smaller than its decorations would give an
    // empty or negative size, hence the 1x1 minimum below.
    QRect client = frame.marginsRemoved(window.frameMargins());
    client.setSize(client.size().expandedTo(QSize(1, 1)));
    window.setGeometry(client);
}

// Each step goes through setFrame so that the decorations are taken off every interpolated frame.
// The window is the connection's context, so updates stop if it is destroyed. The animation has no
// parent: the caller must add it to a group, which then owns it.
QVariantAnimation* frameAnimation(QWindow& window, const QRect& from, const QRect& to)
{
    auto* animation = new QVariantAnimation;
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(WindowManager::morphMilliseconds);
    animation->setEasingCurve(easeInEaseOut());
    QObject::connect(animation, &QVariantAnimation::valueChanged, &window,
        [window = &window](const QVariant& value) { setFrame(*window, value.toRect()); });
    return animation;
}

QPropertyAnimation* opacityAnimation(QWindow& window, qreal from, qreal to, int milliseconds, const QEasingCurve& curve)
{
    auto* animation = new QPropertyAnimation(&window, "opacity");
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    return animation;
}

bool isFullScreen(const QWindow& window)
{
    return window.windowStates() & Qt::WindowFullScreen;
}

} // namespace

// QGuiApplication must already exist, because its platform name decides whether morphs animate.
WindowManager::WindowManager(WorkspaceMonitor& workspace, SettingsSource settings, QObject* parent)
    : QObject(parent)
    , m_workspace(&workspace)
    , m_settings(std::move(settings))
    , m_activeApplicationTracker(workspace)
    , m_isMorphAnimated(QGuiApplication::platformName() == QLatin1String("xcb"))
{
}

WindowManager::~WindowManager()
{
    // Deleted here rather than as a child in the QObject destructor, which runs after the members
    // are gone: a close callback during the deletion still finds them intact.
    delete m_miniPlayerPanelController.data();
}

void WindowManager::setMainWindowSection(MainWindowSection section)
{
    // Setting the same value emits nothing, which keeps two-way bindings from looping. The field
    // is stored before the signal, so listeners read the new value; the two setters below work the
    // same way.
    if (m_mainWindowSection == section)
        return;
    m_mainWindowSection = section;
    Q_EMIT mainWindowSectionChanged(section);
}

void WindowManager::setLibraryTab(LibraryTab tab)
{
    if (m_libraryTab == tab)
        return;
    m_libraryTab = tab;
    Q_EMIT libraryTabChanged(tab);
}

void WindowManager::setMiniPlayerVisible(bool visible)
{
    if (m_isMiniPlayerVisible == visible)
        return;
    m_isMiniPlayerVisible = visible;
    Q_EMIT isMiniPlayerVisibleChanged(visible);
}

void WindowManager::requestFind(ReaderFindRequest::Action action)
{
    // The section changes before the request is published, so listeners to the request already see
    // the library section. A request still waiting is replaced.
    setMainWindowSection(MainWindowSection::library);
    m_readerFindRequest = ReaderFindRequest { QUuid::createUuid(), action };
    Q_EMIT readerFindRequestChanged();
}

void WindowManager::consumeFindRequest(const QUuid& id)
{
    // If request B has replaced A, a late acknowledgement of A does not match and B stays pending.
    if (!m_readerFindRequest || m_readerFindRequest->id != id)
        return;
    m_readerFindRequest.reset();
    Q_EMIT readerFindRequestChanged();
}

void WindowManager::setMainWindow(QWindow* window)
{
    QWindow* previous = m_mainWindow;
    if (window == previous)
        return;
    m_mainWindow = window;
    registerMainWindow(previous);
}

void WindowManager::registerMainWindow(QWindow*)
{
    // Without this the previous window, if still alive, would go on hiding the panel when
    // activated.
    disconnect(m_mainWindowActivation);
    m_mainWindowActivation = {};
    if (!m_mainWindow)
        return;
    // The user clicking (or opening) the main window puts the panel away, unless a morph runs.
    m_mainWindowActivation = connect(m_mainWindow, &QWindow::activeChanged, this, [this] {
        // The signal also fires when the window loses activation, so the current state has to be
        // asked for.
        if (m_mainWindow && m_mainWindow->isActive() && m_isMiniPlayerVisible && !m_isMorphing)
            hideMiniPlayer();
    });
}

AbstractMiniPlayerPanelController* WindowManager::miniPlayerController()
{
    // Returns the existing controller, or null when there is neither a controller nor a factory.
    if (m_miniPlayerPanelController || !m_panelFactory)
        return m_miniPlayerPanelController;
    // The callback is stored outside this object and may be called after it is gone, so it holds a
    // QPointer.
    QPointer<WindowManager> self(this);
    std::unique_ptr<AbstractMiniPlayerPanelController> controller = m_panelFactory([self] {
        if (self)
            self->miniPlayerDidClose();
    });
    if (!controller)
        return nullptr;
    // Ownership passes to the QObject parent before the unique_ptr lets go.
    controller->setParent(this);
    m_miniPlayerPanelController = controller.release();
    return m_miniPlayerPanelController;
}

void WindowManager::miniPlayerDidClose()
{
    // Runs inside the panel's own close handling: the controller and its panel go afterwards.
    if (m_miniPlayerPanelController)
        m_miniPlayerPanelController->deleteLater();
    // Cleared at once, although the old controller lives until the event loop deletes it, so that
    // the next request builds a new one.
    m_miniPlayerPanelController = nullptr;
    setMiniPlayerVisible(false);
}

// Without a workspace monitor, a window that is visible and not minimized counts as being on the
// active workspace.
bool WindowManager::isOnActiveWorkspace(QWindow* window) const
{
    return window && window->isVisible() && !(window->windowStates() & Qt::WindowMinimized)
        && (!m_workspace || m_workspace->isOnActiveWorkspace(*window));
}

void WindowManager::showMiniPlayer()
{
    if (m_isMorphing)
        return;
    AbstractMiniPlayerPanelController* controller = miniPlayerController();
    if (!controller)
        return;
    const QRect target = controller->placePanel();

    if (m_isMiniPlayerVisible) {
        controller->placePanel();
        controller->orderFront();
        return;
    }

    QWindow* mainWindow = m_mainWindow;
    const bool mainWindowIsShown = isOnActiveWorkspace(mainWindow);
    // The morph never runs from a full-screen window.
    if (mainWindowIsShown && isFullScreen(*mainWindow)) {
        // The continuation starts showMiniPlayer from the beginning, so every condition is judged
        // again after the wait.
        exitFullScreenThen(*mainWindow, [self = QPointer<WindowManager>(this)] {
            if (self)
                self->showMiniPlayer();
        });
        return;
    }

    QWindow* panel = controller->panel();
    if (panel && mainWindowIsShown) {
        morphIntoPanel(*mainWindow, *panel, target);
        return;
    }

    // No main window turned into the panel here, so an older saved frame must not make
    // showMainWindow morph back.
    m_mainWindowFrame.reset();
    controller->placePanel();
    controller->orderFront();
    setMiniPlayerVisible(true);
}

void WindowManager::morphIntoPanel(QWindow& mainWindow, QWindow& panel, const QRect& target)
{
    // Visibility and the morph flag are set before any window changes, so activation events caused
    // by the morph do not hide the panel.
    setMiniPlayerVisible(true);
    m_isMorphing = true;
    const QRect savedFrame = mainWindow.frameGeometry();
    m_mainWindowFrame = savedFrame;

    // So that the window can shrink to the panel's size.
    const QSize savedMinimumSize = mainWindow.minimumSize();
    mainWindow.setMinimumSize(QSize(0, 0));

    // Made transparent before it is ordered front, so it does not flash up at full opacity.
    panel.setOpacity(0);
    m_miniPlayerPanelController->orderFront();

    // The window is hidden first, so the user does not see it jump back to its old frame and
    // opacity. Its minimum size was cleared for the shrinking and is restored last. The QPointer
    // covers a main window destroyed during the animation.
    auto finish = [this, main = QPointer<QWindow>(&mainWindow), savedFrame, savedMinimumSize] {
        if (main) {
            main->hide();
            setFrame(*main, savedFrame);
            main->setOpacity(1);
            main->setMinimumSize(savedMinimumSize);
        }
        m_isMorphing = false;
    };

    if (!m_isMorphAnimated) {
        panel.setOpacity(1);
        finish();
        return;
    }

    auto* morph = new QParallelAnimationGroup(this);
    morph->addAnimation(opacityAnimation(panel, 0, 1, panelFadeInMilliseconds, easeOut()));
    auto* shrink = new QParallelAnimationGroup;
    shrink->addAnimation(frameAnimation(mainWindow, savedFrame, target));
    shrink->addAnimation(opacityAnimation(mainWindow, 1, 0, morphMilliseconds, easeInEaseOut()));
    // Finishing hangs on the shrink group, the longer part at 400 ms; the panel's fade-in takes
    // 240 ms and is over by then.
    connect(shrink, &QAbstractAnimation::finished, this, finish);
    morph->addAnimation(shrink);
    morph->start(QAbstractAnimation::DeleteWhenStopped);
}

void WindowManager::showMainWindow(const std::function<void()>& fallback)
{
    if (m_isMorphing)
        return;

    QWindow* panel = m_miniPlayerPanelController ? m_miniPlayerPanelController->panel() : nullptr;
    // The way back can morph only with both windows present, the panel up and a frame saved by
    // morphIntoPanel; otherwise the main window is simply shown.
    if (m_isMiniPlayerVisible && panel && m_mainWindow && m_mainWindowFrame) {
        const QRect target = returnFrame(*m_mainWindowFrame, QGuiApplication::screens(), panel->screen());
        morphIntoMainWindow(*m_mainWindow, *panel, target);
        return;
    }

    // Also drops the saved frame, which is of no use once the window returns without a morph.
    hideMiniPlayer();
    if (QWindow* mainWindow = m_mainWindow) {
        if (mainWindow->windowStates() & Qt::WindowMinimized)
            mainWindow->setWindowStates(mainWindow->windowStates() & ~Qt::WindowMinimized);
        mainWindow->show();
        mainWindow->raise();
        mainWindow->requestActivate();
    } else if (fallback) {
        fallback();
    }
}

void WindowManager::morphIntoMainWindow(QWindow& mainWindow, QWindow& panel, const QRect& target)
{
    // The caller has already worked out the target from the saved frame, so it can be dropped.
    m_mainWindowFrame.reset();
    m_isMorphing = true;
    setMiniPlayerVisible(false);

    const QSize savedMinimumSize = mainWindow.minimumSize();
    mainWindow.setMinimumSize(QSize(0, 0));
    // The window is made transparent and laid over the panel before it is shown, so it seems to
    // grow out of the panel. The minimum size is cleared above because the panel may be smaller
    // than the window allows.
    mainWindow.setOpacity(0);
    const QRect panelFrame = panel.frameGeometry();
    setFrame(mainWindow, panelFrame);
    mainWindow.show();
    mainWindow.raise();
    mainWindow.requestActivate();

    auto finish = [this, main = QPointer<QWindow>(&mainWindow), panel = QPointer<QWindow>(&panel), savedMinimumSize] {
        // The panel is taken off screen before its opacity is restored; the other order would make
        // it reappear for a moment. Full opacity is needed for the next plain show, which does not
        // set it.
        if (m_miniPlayerPanelController)
            m_miniPlayerPanelController->orderOut();
        if (panel)
            panel->setOpacity(1);
        if (main)
            main->setMinimumSize(savedMinimumSize);
        m_isMorphing = false;
    };

    if (!m_isMorphAnimated) {
        setFrame(mainWindow, target);
        mainWindow.setOpacity(1);
        finish();
        return;
    }

    auto* morph = new QParallelAnimationGroup(this);
    morph->addAnimation(frameAnimation(mainWindow, panelFrame, target));
    morph->addAnimation(opacityAnimation(mainWindow, 0, 1, morphMilliseconds, easeInEaseOut()));
    morph->addAnimation(opacityAnimation(panel, 1, 0, morphMilliseconds, easeInEaseOut()));
    connect(morph, &QAbstractAnimation::finished, this, finish);
    morph->start(QAbstractAnimation::DeleteWhenStopped);
}

void WindowManager::hideMiniPlayer()
{
    if (m_isMorphing)
        return;
    if (m_miniPlayerPanelController)
        m_miniPlayerPanelController->orderOut();
    setMiniPlayerVisible(false);
    // With no saved frame, the next showMainWindow shows the window without a morph.
    m_mainWindowFrame.reset();
}

void WindowManager::showMiniPlayerAfterCapture()
{
    // Without a settings source the default settings apply.
    const DesktopAppSettings settings = m_settings ? m_settings() : DesktopAppSettings();
    if (!settings.showFloatingPlayerAfterCapture)
        return;
    // A panel that is already up passes this test, and showMiniPlayer then brings it to the front.
    if (isOnActiveWorkspace(m_mainWindow) && !m_isMiniPlayerVisible)
        return;
    showMiniPlayer();
}

void WindowManager::exitFullScreenThen(QWindow& window, std::function<void()> continuation)
{
    // At most one wait is pending: a newer call discards the earlier one together with its
    // continuation.
    delete m_fullScreenExit.data();
    auto* observer = new QObject(this);
    m_fullScreenExit = observer;
    // The window has left full screen once the window manager has given it its normal frame back;
    // the state itself reads as changed as soon as it is asked for.
    const QRect fullScreenFrame = window.frameGeometry();
    // With a full-screen frame of 1920x1080, a check that still finds that frame keeps waiting
    // even if the state is already cleared; once the width becomes 1200 it goes on. The
    // continuation is shared because this lambda is copied into four connections. If the window is
    // destroyed, the continuation does not run.
    auto check = [this, observer, window = QPointer<QWindow>(&window), fullScreenFrame,
                     continuation = std::make_shared<std::function<void()>>(std::move(continuation))] {
        if (!window || isFullScreen(*window) || window->frameGeometry() == fullScreenFrame)
            return;
        // Leaving full screen can change several coordinates in turn; disconnecting makes the
        // continuation run only once.
        QObject::disconnect(window, nullptr, observer, nullptr);
        observer->deleteLater();
        // Cleared before the continuation runs, since that may begin another wait and set the
        // field itself.
        m_fullScreenExit = nullptr;
        (*continuation)();
    };
    connect(&window, &QWindow::xChanged, observer, check);
    connect(&window, &QWindow::yChanged, observer, check);
    connect(&window, &QWindow::widthChanged, observer, check);
    connect(&window, &QWindow::heightChanged, observer, check);
    // Asked for only after the connections exist, so no geometry change is missed.
    window.setWindowStates(window.windowStates() & ~Qt::WindowFullScreen);
}

QRect WindowManager::constrainedToScreen(const QRect& frame, const QRect& available)
{
    // Shrinking first keeps the upper bounds below from falling under the lower ones, which
    // std::clamp requires. In an available area of 1920x1040 at (0, 0), an 800x600 frame at (1800,
    // 900) keeps its size and moves to (1120, 440).
    const QSize size = frame.size().boundedTo(available.size());
    const int x = std::clamp(frame.x(), available.x(), available.x() + available.width() - size.width());
    const int y = std::clamp(frame.y(), available.y(), available.y() + available.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect WindowManager::returnFrame(const QRect& savedFrame, const QList<QScreen*>& screens, QScreen* panelScreen)
{
    for (QScreen* screen : screens) {
        // The first touching screen in list order wins, even if another holds more of the frame.
        // The full geometry picks the screen, while the available geometry keeps the window clear
        // of panels and docks.
        if (screen->geometry().intersects(savedFrame))
            return constrainedToScreen(savedFrame, screen->availableGeometry());
    }
    QScreen* screen = panelScreen ? panelScreen : QGuiApplication::primaryScreen();
    // With no screen at all, the saved frame is returned unchanged.
    return screen ? constrainedToScreen(savedFrame, screen->availableGeometry()) : savedFrame;
}

} // namespace lectoria
