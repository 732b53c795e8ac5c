#pragma once

#include <QObject>
#include <QRect>

class QWindow;

namespace lectoria {

// What the window manager needs of the mini-player panel's controller. The controller with its
// panel window and the mini player's content is built by the windows library (through the factory
// the application installs); it reports the panel's closing through the action it was built with.
class AbstractMiniPlayerPanelController : public QObject {
public:
    using QObject::QObject;

    // The panel's window, created but not necessarily shown; null once it is gone.
    virtual QWindow* panel() const = 0;
    // Places the panel (from the saved frame, or centred, on the first call), keeps it on a screen
    // and returns its frame.
    virtual QRect placePanel() = 0;
    // Shows the panel in front without activating the application.
    virtual void orderFront() = 0;
    // Hides the panel without closing it.
    virtual void orderOut() = 0;
};

} // namespace lectoria
