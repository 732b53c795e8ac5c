#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace lectoria {

class X11GlobalHotKey;

// Super+E for the whole desktop while another application is in front: the press runs the handler
// the application entry installs (which reads that application's selection aloud). The key is held
// only while the hot key is wanted and Lectoria is not the active application; when Lectoria comes to
// the front it lets the key go (Super+E then reaches Lectoria like any other key), and takes it again
// when Lectoria is left. When the key cannot be had (another application holds it, or the desktop is
// not X11) the controller reports itself unavailable and tries again at the next activation change or
// `configure`. One per application, for its whole life; GUI thread only.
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

    bool m_isUnavailable = false;
    bool m_isEnabled = false;
    std::function<void()> m_onPressed;
    std::unique_ptr<X11GlobalHotKey> m_hotKey;
    bool m_isObservingActivation = false;
};

} // namespace lectoria
