#pragma once

#include <QObject>

class QApplication;
class QWidget;

namespace lectoria {

// The application palette is dark and the light windows set the light palette on themselves, but Qt
// hands no window's palette on to the windows it opens: context menus, dialogs, the file chooser and
// the lists of combo boxes would all be dark over a light window. Installed on the application, this
// gives each window with an owner the palette of its owner's window when it shows, unless it chose
// colours of its own.
class WindowPaletteFollower final : public QObject {
    Q_OBJECT
public:
    // Once per application; a second call does nothing.
    static void install(QApplication& application);

    // What the filter does for one window: true when it took its owner's palette.
    static bool follow(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace lectoria
