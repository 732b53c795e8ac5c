#include "ui/kit/WindowPaletteFollower.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace lectoria {

namespace {
// Marks a palette set here, so that it is kept up with the owner at every showing, while a palette
// the window set on itself is never touched.
constexpr char followsOwner[] = "lectoriaFollowsOwnerPalette";
} // namespace

void WindowPaletteFollower::install(QApplication& application)
{
    if (application.findChild<WindowPaletteFollower*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application.installEventFilter(new WindowPaletteFollower(&application));
}

bool WindowPaletteFollower::follow(QWidget& window)
{
    QWidget* owner = window.parentWidget();
    if (!window.isWindow() || !owner)
        return false;
    // A combo box gives its list the palette of a menu without an owner, the application's, and
    // draws the list's rows with the roles its view did not set itself taken from that palette: the
    // one window whose own palette is overridden, its view's set as well.
    auto* comboBox = qobject_cast<QComboBox*>(owner);
    if (window.testAttribute(Qt::WA_SetPalette) && !window.property(followsOwner).toBool() && !comboBox)
        return false;
    const QPalette wanted = owner->window()->palette();
    if (window.palette() == wanted && !comboBox)
        return false;
    window.setPalette(wanted);
    window.setProperty(followsOwner, true);
    if (comboBox && comboBox->view())
        comboBox->view()->setPalette(wanted);
    return true;
}

bool WindowPaletteFollower::eventFilter(QObject* watched, QEvent* event)
{
    // Polish comes before the first showing lays anything out; Show again at every later one.
    if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            follow(*widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lectoria
