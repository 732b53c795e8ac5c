// The main window's add and settings sections, as the section area shows them.
#include "Gallery.h"

#include "mainwindow/screens/AddScreen.h"
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/Palette.h"

namespace lectoria::gallery {

namespace {

// The coroutines finish at once with false or an empty list, so an action that does get called
// completes without reading or opening anything.
AddScreenActions idleAddActions()
{
    AddScreenActions actions;
    actions.readClipboard = []() -> QCoro::Task<bool> { co_return false; };
    actions.chooseDocuments = []() -> QCoro::Task<QList<QUrl>> { co_return {}; };
    actions.openDocuments = [](QList<QUrl>) -> QCoro::Task<bool> { co_return false; };
    actions.readPastedText = [](QString) -> QCoro::Task<bool> { co_return false; };
    actions.showLibrary = [] {};
    return actions;
}

// Sets the light palette itself. It differs from the dark application palette, so main leaves it
// as it is.
QWidget* addScreen(const QString& text)
{
    auto* screen = new AddScreen(idleAddActions());
    screen->setAutoFillBackground(true);
    screen->setPalette(Palette::qtPalette(ColorScheme::light));
    screen->editor()->setText(text);
    return screen;
}

// A given size skips the size hint and the height-for-width step; at the default scale of 2, 900
// by 760 becomes 1800 by 1520 pixels.
const Registration addEmpty(
    "add-screen", [](const Scene&) { return addScreen({}); }, { ColorScheme::light }, QSize(900, 760));
const Registration addWithText(
    "add-screen-text",
    [](const Scene&) { return addScreen(QStringLiteral("The quick brown fox jumps over the lazy dog.")); },
    { ColorScheme::light }, QSize(1200, 760));

} // namespace

} // namespace lectoria::gallery
