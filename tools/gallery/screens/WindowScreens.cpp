// The application's own windows.
#include "Gallery.h"

#include "windows/MiniPlayerPanel.h"
#include "windows/MiniPlayerPlaceholder.h"

namespace lectoria::gallery {

namespace {

// The floating panel as it shows, over a dark desktop, until the mini player's content is installed.
// Embedded in a page: a translucent window draws nothing of its own to grab.
const Registration miniPlayerPanelScreen("window-miniplayer-panel",
    [](const Scene& scene) {
        QWidget* page = panel(scene, 0);
        page->setFixedSize(470, 300);
        auto* window = new MiniPlayerPanel;
        window->setContent(new MiniPlayerPlaceholder(window));
        window->setWindowFlags(Qt::Widget);
        window->setParent(page);
        window->move(0, 0);
        window->show();
        return page;
    },
    { ColorScheme::dark });

} // namespace

} // namespace lectoria::gallery
