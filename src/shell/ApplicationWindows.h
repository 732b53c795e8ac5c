#pragma once

#include "ui/kit/WindowOpener.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>

class QAction;

namespace lectoria {

// The window opener of the application: each window id has a factory that builds its top-level
// widget. Opening an id whose window exists brings that window forward; otherwise the factory builds
// it anew, centred on the screen. A closed window is destroyed. Every window carries the
// application-wide actions, so their shortcuts work whichever of our windows is active.
class ApplicationWindows final : public QObject, public WindowOpener {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    explicit ApplicationWindows(QObject* parent = nullptr);
    ~ApplicationWindows() override;

    void registerWindow(const QString& id, Factory factory);
    // Added to every window, the open ones included.
    void addApplicationActions(const QList<QAction*>& actions);

    void openWindow(const QString& id) override;
    void activateApplication() override;

    // The open window of `id`, else null.
    QWidget* window(const QString& id) const;

Q_SIGNALS:
    // A window was built (not when an existing one was brought forward).
    void windowCreated(const QString& id, QWidget* window);

private:
    struct Entry {
        Factory factory;
        QPointer<QWidget> window;
    };

    static void bringForward(QWidget& window);

    std::map<QString, Entry> m_windows;
    QList<QPointer<QAction>> m_actions;
    QPointer<QWidget> m_lastOpened;
};

} // namespace lectoria
