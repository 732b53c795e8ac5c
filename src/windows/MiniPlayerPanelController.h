#pragma once

#include "app/AbstractMiniPlayerPanelController.h"
#include "app/WindowManager.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QScreen;
class QSettings;
class QWidget;

namespace lectoria {

class MiniPlayerPanel;

// Builds the floating mini-player panel: a frameless tool window of 470 × 300 that stays above
// other windows on every workspace, off the taskbar, shown without taking the focus from the
// application the user works in, dragged by its background. Hosts the mini player's content, places
// the panel from its saved frame on first use, keeps it on a screen when the screens change, and
// reports its closing. Hiding only hides: the panel and its placement stay. GUI thread only.
class MiniPlayerPanelController final : public AbstractMiniPlayerPanelController {
    Q_OBJECT
public:
    // Builds the panel's content with the panel as its parent.
    using ContentFactory = std::function<QWidget*(QWidget* panel)>;

    static constexpr QSize panelSize { 470, 300 };
    // The user-defaults key of the saved frame.
    static inline const QString frameKey = QStringLiteral("LectoriaMiniPlayerWindowFrame");

    // `content` empty: a placeholder. `frameStore` keeps the saved frame; null: the user's settings.
    MiniPlayerPanelController(ContentFactory content, std::function<void()> onClose, QSettings* frameStore = nullptr,
        QObject* parent = nullptr);
    ~MiniPlayerPanelController() override;

    // The window manager's factory for controllers with this content.
    static WindowManager::MiniPlayerPanelFactory factory(ContentFactory content, QSettings* frameStore = nullptr);

    QWindow* panel() const override;
    QWidget* panelWidget() const;
    bool hasPlacedPanel() const { return m_hasPlacedPanel; }

    QRect placePanel() override;
    void orderFront() override;
    void orderOut() override;

    // Leaves a panel inside a screen's visible area where it is, pulls one that straddles screens
    // onto the screen it overlaps most, and centres one that is off every screen.
    void keepOnScreen();
    // The rule itself, for a frame and the screens' visible areas in the screens' order: on equal
    // overlaps the earlier screen wins; a panel larger than the area keeps its top and right edges
    // inside it. `centreIn` is where a panel off every screen goes.
    static QRect keptOnScreen(const QRect& frame, const QList<QRect>& visibleFrames, const QRect& centreIn);

private:
    void watchScreen(QScreen* screen);
    void screenParametersChanged();
    void saveFrame();
    void panelDidClose();

    std::function<void()> m_onClose;
    bool m_hasPlacedPanel = false;
    std::unique_ptr<QSettings> m_ownFrameStore;
    QSettings* m_frameStore;
    std::unique_ptr<MiniPlayerPanel> m_panel;
};

} // namespace lectoria
