#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

class X11Connection;

// Super+E for the whole display: a passive grab on the root window through the GUI's own X
// connection, whose key events arrive through a native event filter. The key is the one in the E
// position of the keyboard, whatever its layout prints on it. The grab is taken with every
// combination of Caps Lock and Num Lock, so that neither lock stops it, and only whole: when another
// client holds any of the combinations, none is kept. It tells when the display changed in a way
// that may free or move the key. GUI thread only.
class X11GlobalHotKey final : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11GlobalHotKey(QObject* parent = nullptr);
    ~X11GlobalHotKey() override;

    // Whether the GUI runs on X11; nothing can be grabbed otherwise.
    static bool isSupported();

    // Takes the grab unless it is held already; false when it could not be taken whole.
    bool grab();
    void ungrab();
    bool isGrabbed() const { return m_grabbed; }
    // Whether the grab could be taken now, letting it go again at once (true while it is held).
    bool isFree();

Q_SIGNALS:
    // Once per press, while the event is being handled; the key's repeats while it is held are not
    // presses.
    void pressed();
    // The keyboard's mapping changed, or another window manager took over: another client may have
    // let the key go, or the key moved. Emitted while the event is being handled.
    void displayChanged();

private:
    struct Key {
        unsigned keyCode = 0;
        unsigned modifiers = 0;
        std::vector<unsigned> lockVariants;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void watchDisplay();
    // Whether an event of the GUI's connection tells of a change that may free or move the key.
    bool isDisplayChange(const void* event) const;
    // The key and masks of the keymap now; nothing when the display has no such key.
    bool lookUpKey();
    void ungrabVariants(const std::vector<unsigned>& variants);

    std::unique_ptr<X11Connection> m_lookup;
    Key m_key;
    unsigned long m_root = 0;
    bool m_grabbed = false;
    bool m_filterInstalled = false;
    // The first event number of the keyboard extension (0 without it) and the window manager's
    // check window property, whose changes tell of a new window manager.
    uint8_t m_keyboardEvents = 0;
    uint32_t m_windowManagerCheck = 0;
    bool m_isDown = false;
    // When the key was released, while that release is the last event seen: a press of the same
    // moment right after it is the key's repeat.
    std::optional<unsigned> m_lastReleaseTime;
};

} // namespace lectoria
