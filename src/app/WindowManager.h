#pragma once

#include "app/AbstractMiniPlayerPanelController.h"
#include "app/ActiveApplicationTracker.h"
#include "app/DesktopAppSettings.h"
#include "app/LibraryTab.h"
#include "app/MainWindowSection.h"
#include "app/ReaderFindRequest.h"
#include "platform/x11/WorkspaceMonitor.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

class QScreen;

namespace lectoria {

// The one object that knows the application's two windows: the main window and the floating
// mini-player panel. Holds the main window's section and library tab, passes find commands on to
// the reader, shows and hides the mini player, and turns the main window into the panel and back
// (the morph). Requests made while a morph runs are dropped. GUI thread only.
//
// The main window is driven through its QWindow; the panel's controller comes from the factory the
// application installs, so this layer needs no widgets.
class WindowManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMiniPlayerVisible READ isMiniPlayerVisible NOTIFY isMiniPlayerVisibleChanged)
    Q_PROPERTY(lectoria::MainWindowSection mainWindowSection READ mainWindowSection WRITE setMainWindowSection NOTIFY
            mainWindowSectionChanged)
    Q_PROPERTY(lectoria::LibraryTab libraryTab READ libraryTab WRITE setLibraryTab NOTIFY libraryTabChanged)
public:
    // The current settings; the application state's settings once it exists.
    using SettingsSource = std::function<DesktopAppSettings()>;
    // Builds the panel's controller; `onClose` is to run when the panel closes, by any means.
    using MiniPlayerPanelFactory
        = std::function<std::unique_ptr<AbstractMiniPlayerPanelController>(std::function<void()> onClose)>;

    static constexpr int panelFadeInMilliseconds = 240;
    static constexpr int morphMilliseconds = 400;

    WindowManager(WorkspaceMonitor& workspace, SettingsSource settings, QObject* parent = nullptr);
    ~WindowManager() override;

    ActiveApplicationTracker& activeApplicationTracker() { return m_activeApplicationTracker; }
    // The desktop's view of the applications; null once it is gone.
    WorkspaceMonitor* workspace() const { return m_workspace; }

    bool isMiniPlayerVisible() const { return m_isMiniPlayerVisible; }
    MainWindowSection mainWindowSection() const { return m_mainWindowSection; }
    void setMainWindowSection(MainWindowSection section);
    LibraryTab libraryTab() const { return m_libraryTab; }
    void setLibraryTab(LibraryTab tab);

    // Set by the main window's launch check when it offers the sign-in window, so it does so once.
    bool hasOfferedSignInAtLaunch() const { return m_hasOfferedSignInAtLaunch; }
    void setHasOfferedSignInAtLaunch(bool offered) { m_hasOfferedSignInAtLaunch = offered; }
    // Opens the main window anew; installed by the tray icon when it appears.
    const std::function<void()>& openMainWindowAction() const { return m_openMainWindowAction; }
    void setOpenMainWindowAction(std::function<void()> action) { m_openMainWindowAction = std::move(action); }
    // The main window was asked for before `openMainWindowAction` existed.
    bool isMainWindowWanted() const { return m_isMainWindowWanted; }
    void setMainWindowWanted(bool wanted) { m_isMainWindowWanted = wanted; }

    // The find command waiting for the reader.
    const std::optional<ReaderFindRequest>& readerFindRequest() const { return m_readerFindRequest; }
    void requestFind(ReaderFindRequest::Action action);
    // The reader has performed the request with this id; an older id leaves a newer request in place.
    void consumeFindRequest(const QUuid& id);

    bool isMorphing() const { return m_isMorphing; }
    // The main window's frame from before it became the panel; present until it comes back.
    const std::optional<QRect>& mainWindowFrame() const { return m_mainWindowFrame; }

    // The main window registers itself when it appears; null when it is gone.
    QWindow* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWindow* window);

    void setMiniPlayerPanelFactory(MiniPlayerPanelFactory factory) { m_panelFactory = std::move(factory); }
    AbstractMiniPlayerPanelController* miniPlayerPanelController() const { return m_miniPlayerPanelController; }
    // The existing controller, or a new one from the factory; null without a factory.
    AbstractMiniPlayerPanelController* miniPlayerController();

    // Whether the morph animates; when it does not, the same changes happen at once. On by default
    // on X11 only: elsewhere windows cannot be placed by the application.
    bool isMorphAnimated() const { return m_isMorphAnimated; }
    void setMorphAnimated(bool animated) { m_isMorphAnimated = animated; }

    // Shows the mini player, morphing from the main window when that is on screen.
    void showMiniPlayer();
    // Brings the main window back, morphing from the panel when the panel is up; `fallback` opens
    // (and activates) the main window when none exists.
    void showMainWindow(const std::function<void()>& fallback);
    // Hides the panel (it is not closed).
    void hideMiniPlayer();
    // After a capture or read action opened a new reading: shows the mini player when the setting
    // asks for it, unless the main window is in front and the panel is not up already.
    void showMiniPlayerAfterCapture();

    // `frame` moved (and, when too large, shrunk) into `available`.
    static QRect constrainedToScreen(const QRect& frame, const QRect& available);
    // Where the main window comes back: its saved frame constrained to the first screen the frame
    // touches, else to the panel's screen, else to the primary screen.
    static QRect returnFrame(const QRect& savedFrame, const QList<QScreen*>& screens, QScreen* panelScreen);

Q_SIGNALS:
    void isMiniPlayerVisibleChanged(bool visible);
    void mainWindowSectionChanged(lectoria::MainWindowSection section);
    void libraryTabChanged(lectoria::LibraryTab tab);
    void readerFindRequestChanged();

private:
    void setMiniPlayerVisible(bool visible);
    void registerMainWindow(QWindow* previous);
    void miniPlayerDidClose();
    void exitFullScreenThen(QWindow& window, std::function<void()> continuation);
    bool isOnActiveWorkspace(QWindow* window) const;
    void morphIntoPanel(QWindow& mainWindow, QWindow& panel, const QRect& target);
    void morphIntoMainWindow(QWindow& mainWindow, QWindow& panel, const QRect& target);

    QPointer<WorkspaceMonitor> m_workspace;
    SettingsSource m_settings;
    ActiveApplicationTracker m_activeApplicationTracker;
    bool m_isMiniPlayerVisible = false;
    MainWindowSection m_mainWindowSection = MainWindowSection::library;
    LibraryTab m_libraryTab = LibraryTab::documents;
    bool m_hasOfferedSignInAtLaunch = false;
    std::function<void()> m_openMainWindowAction;
    bool m_isMainWindowWanted = false;
    std::optional<ReaderFindRequest> m_readerFindRequest;
    MiniPlayerPanelFactory m_panelFactory;
    // Owned; dropped with deleteLater, since the panel's own close handling is what drops it.
    QPointer<AbstractMiniPlayerPanelController> m_miniPlayerPanelController;
    bool m_isMorphing = false;
    std::optional<QRect> m_mainWindowFrame;
    QMetaObject::Connection m_mainWindowActivation;
    // Observes the main window until it has left full screen; deleting it removes the observation.
    QPointer<QObject> m_fullScreenExit;
    QPointer<QWindow> m_mainWindow;
    bool m_isMorphAnimated;
};

} // namespace lectoria
