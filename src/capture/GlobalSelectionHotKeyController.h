#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace lectoria {

class DesktopGlobalShortcut;
class X11GlobalHotKey;

// Super+E for the whole desktop while another application is in front: the press runs the handler
// the application entry installs (which reads that application's selection aloud). The key is held
// only while the hot key is wanted and Lectoria is not the active application; when Lectoria comes to
// the front it lets the key go (Super+E then reaches Lectoria like any other key), and takes it again
// when Lectoria is left. When the key cannot be had (another application holds it, or the desktop is
// not X11) the controller reports itself unavailable and tries again at the next activation change or
// `configure`. It also tries again whenever the key may have become free: the keyboard's mapping
// changed, another window manager took over, a window of Lectoria or its settings were shown, and
// every few seconds while the failure lasts. While Lectoria is in front such a try only checks that the
// key could be had, so that the settings tell how things stand. One per application, for its whole
// life; GUI thread only.
//
// On a Wayland session no key can be grabbed: the desktop holds the shortcut (DesktopGlobalShortcut)
// for as long as it is wanted, and every press it reports runs the handler.
class GlobalSelectionHotKeyController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isUnavailable READ isUnavailable NOTIFY isUnavailableChanged)
public:
    explicit GlobalSelectionHotKeyController(QObject* parent = nullptr);
    ~GlobalSelectionHotKeyController() override;

    // Whether the hot key is wanted, and what a press runs (the previous handler is dropped). The
    // handler runs after the key event has been handled, on the GUI thread.
    void configure(bool enabled, std::function<void()> onPressed);

    // The last attempt to take the key failed; false while the hot key is not wanted.
    bool isUnavailable() const { return m_isUnavailable; }
    bool isEnabled() const { return m_isEnabled; }
    // Whether the key is held now.
    bool isRegistered() const;

    // Who holds Super+E for Lectoria now. (The settings screen reads these in this order.)
    enum class Holder {
        none,
        // The X11 key grab.
        keyGrab,
        // The desktop portal's global shortcuts.
        desktopPortal,
        // A custom shortcut of GNOME's keyboard settings running `lectoria --read-selection`.
        keyboardSettings,
    };
    Holder holder() const;
    // Why it is unavailable: another shortcut has the keys, (Wayland) the desktop offers no way, or
    // the desktop keeps the shortcut without keys until the user gives it some in its settings.
    enum class Problem { none, keysTaken, noDesktopWay, awaitingKeys };
    Problem problem() const;
    // How the desktop describes the keys it gave the shortcut, when it says (the portal may give others).
    QString triggerDescription() const;
    // Whether keys reach the shortcut: false while it is wanted and unavailable, so that hints name
    // no key that does nothing.
    bool holdsKeys() const { return !(m_isEnabled && m_isUnavailable); }
    // Whether a Wayland desktop holds the shortcut rather than a key grab.
    bool isHeldByDesktop() const { return m_desktopShortcut != nullptr; }

    // The key may have become free (or been taken): tries the grab again now while it is wanted, or
    // while Lectoria is in front checks whether it could be had. Nothing on a Wayland session.
    void recheck();
    // How often a failed grab is tried again; for tests.
    void setRetryInterval(std::chrono::milliseconds interval);

    // A press the desktop reports another way (its own shortcut runs `lectoria --read-selection`): runs
    // the handler, also while a window of Lectoria is in front.
    void pressFromDesktop();

    // Lets the shortcut go for the rest of this run and drops the handler, taking Lectoria's
    // keyboard-settings entry away too (the next start puts it back); for the application's end.
    void release();
    // The desktop's way on a Wayland session; tests give one of their own. Before the first `configure`.
    void useDesktopShortcut(std::unique_ptr<DesktopGlobalShortcut> shortcut);

Q_SIGNALS:
    // On every assignment.
    void isUnavailableChanged(bool unavailable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateRegistration();
    void registerHotKey();
    void activationChanged();
    void handlePressed();
    void setUnavailable(bool unavailable);
    X11GlobalHotKey& hotKey();
    void displayChanged();
    void desktopShortcutChanged();
    void desktopShortcutPressed();

    bool m_isUnavailable = false;
    bool m_isEnabled = false;
    std::function<void()> m_onPressed;
    std::unique_ptr<X11GlobalHotKey> m_hotKey;
    std::unique_ptr<DesktopGlobalShortcut> m_desktopShortcut;
    std::optional<bool> m_desktopWanted;
    bool m_isObservingActivation = false;
    QTimer* m_retry;
    bool m_isRecheckPending = false;
};

} // namespace lectoria
