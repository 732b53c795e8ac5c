#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace lectoria {

class GlobalShortcutsPortal;

// Super+E on a Wayland desktop, where no application can grab a key for the whole desktop and the
// desktop must hold the shortcut itself. The first way that works holds it:
// 1. the desktop portal's global shortcuts (KDE Plasma 5.27 and later, newer GNOME), whose presses
//    come back here;
// 2. on GNOME without them, or where they fail or bind nothing, a custom shortcut of the desktop's
//    keyboard settings that runs `lectoria --read-selection` (this program, where it is now), which
//    reaches the running Lectoria; never when another shortcut has Super+E already;
// 3. else none: the user binds the command in the desktop's keyboard settings.
// Letting the shortcut go takes Lectoria's keyboard-settings entry away, and so does `release` at
// Lectoria's end: Super+E runs Lectoria's command only while Lectoria runs to answer it. GUI thread only.
class DesktopGlobalShortcut final : public QObject {
    Q_OBJECT
public:
    enum class Way {
        none,
        desktopPortal,
        keyboardSettings,
    };
    Q_ENUM(Way)

    enum class Problem {
        none,
        // Another shortcut of the keyboard settings has Super+E.
        keysTaken,
        // The desktop offers no way, or refused the portal's binding.
        noDesktopWay,
        // The desktop's portal keeps the shortcut without keys until the user gives it some in the
        // desktop's settings.
        awaitingKeys,
    };
    Q_ENUM(Problem)

    // The desktop's ways, given by tests.
    struct Desktop {
        // The portal's service on the session bus.
        QString portalService;
        bool isGnome = false;
        // The command line the keyboard settings run.
        QString command;
    };

    // The running session's desktop.
    static Desktop sessionDesktop();
    // The command a user binds to read the selection: "lectoria --read-selection" where that name
    // finds this program, else with its path.
    static QString userCommand();

    explicit DesktopGlobalShortcut(Desktop desktop = sessionDesktop(), QObject* parent = nullptr);
    ~DesktopGlobalShortcut() override;

    // Holds the shortcut or lets it go.
    void setWanted(bool wanted);
    // Lets it go for the rest of this run, without changing whether it is wanted at the next start.
    void release();

    // The way that holds it now.
    Way way() const { return m_way; }
    // Why nothing holds it while it is wanted; `none` while a way is being tried.
    Problem problem() const { return m_problem; }
    // The keys the desktop says the shortcut has, when it says so.
    QString triggerDescription() const;

Q_SIGNALS:
    void pressed();
    // `way`, `problem` or the trigger changed.
    void changed();

private:
    void choose();
    void portalStateChanged();
    void useKeyboardSettings();
    void set(Way way, Problem problem);

    Desktop m_desktop;
    std::unique_ptr<GlobalShortcutsPortal> m_portal;
    bool m_wanted = false;
    // Whether the desktop offers the portal: unknown until it answered.
    std::optional<bool> m_portalOffered;
    bool m_askingPortal = false;
    Way m_way = Way::none;
    Problem m_problem = Problem::none;
};

} // namespace lectoria
